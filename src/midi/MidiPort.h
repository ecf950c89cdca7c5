#pragma once
// The MIDI output port: the one place that talks to a MIDI device. Free
// functions over one process-wide open device; nothing is queued or timed
// here, a message goes out the moment it is sent.
//
// Device indices are positions in the list that listOutputDevices builds;
// -1 is the MIDI mapper. Menus put "Midi Mapper" ahead of the names, so menu
// position p stands for device index p - 1.
#include "base/Llist.h"
#include "platform/Types.h"

#include <cstdint>

// The name menus show for device -1.
constexpr const char* midiMapperName = "Midi Mapper";

// Names of the output devices whose name can be queried, in system order.
void listOutputDevices(Llist<AnsiString>& names);
// The device the system prefers where it has one (the Windows build's own
// synthesiser); else the first device whose name contains "Microsoft", else
// "MS", else "GS" (each search over the whole list before the next); -1 for
// the mapper.
int32_t defaultOutputDevice();
// Opens the device at that list index; an index outside the list opens the
// MIDI mapper.
void selectOutput(int32_t index);
// The device index for a choice kept as its index and its name (as menus
// show it, midiMapperName for -1), in the list as it is now: the index when
// the device there has that name, else the first device with that name, else
// -1 (the mapper: the device is not there). An empty name: the index alone.
int32_t findOutputDevice(int32_t index, const AnsiString& name);
// The index, in that list, of the device the last selectOutput opened (-1
// the mapper); -2 when it is not in the list (it has gone, or nothing was
// selected yet).
int32_t selectedOutputDevice(const Llist<AnsiString>& names);
// Closes any open device, then opens the given system device id (-1 the
// mapper). Returns the system's result code, 0 on success; on failure the
// port stays closed.
uint32_t openOutput(int32_t deviceId);
void resetOutput();
// Reset, close and mark the port closed; nothing when it is closed.
void closeOutput();
bool outputIsOpen();

// Packs status | data1 << 8 | data2 << 16 and sends it while the port is
// open; checks nothing else.
void sendShortMessage(int32_t status, int32_t data1, int32_t data2);
// These send nothing when an argument is outside its range (program,
// volume, pitch, velocity 0-127; channel 0-15).
void sendProgramChange(int32_t program, int32_t channel);
void sendChannelVolume(int32_t volume, int32_t channel);
// A note ends with the same message at velocity 0.
void sendNote(int32_t pitch, int32_t velocity, int32_t channel);
void sendSustain(bool on, int32_t channel);
