#pragma once
// MIDI output devices of the system: what winmm's midiOut* calls provide.
// One open handle at a time is all the program needs, but the calls take the
// handle so a backend can keep several.
#include "platform/Types.h"

#include <cstdint>

namespace plat {

using MidiHandle = intptr_t; // 0 = none

constexpr int32_t midiMapperId = -1;

// The result codes of every MIDI call, winmm's values (MMRESULT), which the
// Windows backend passes on as they come.
enum MidiResult : uint32_t {
    midiResultOk = 0,
    midiResultError = 1,
    midiResultBadDevice = 2,
    midiResultAllocated = 4,
    midiResultBadHandle = 5,
    midiResultNoDriver = 6,
};

int32_t midiOutNumDevs();
// The device a first run plays on when the system has one that beats the
// usual choice (the Windows build's own synthesiser, once its SoundFont has
// loaded); -2 when it has none.
int32_t midiOutPreferredDevice();
// The product name of a device (at most 31 characters); false when the
// device cannot be queried.
bool midiOutDeviceName(int32_t id, AnsiString& name);
// Opens device id (midiMapperId for the mapper). Returns 0 and a handle on
// success, a non-zero result code otherwise.
uint32_t midiOutOpen(MidiHandle& handle, int32_t id);
// Note-off for every sounding note and sustain off on all 16 channels.
uint32_t midiOutReset(MidiHandle handle);
uint32_t midiOutClose(MidiHandle handle);
// status | data1 << 8 | data2 << 16
uint32_t midiOutShortMsg(MidiHandle handle, uint32_t message);

} // namespace plat
