#pragma once
// MIDI input: what a MIDI keyboard or a sequencer plays into the program.
//
// Two ways in, open at the same time:
//   own ports       opened at start where the system has them: on Linux
//                   "Kelvara Piano:MIDI in" on a running JACK server (never
//                   started for it) and a writable port of the ALSA sequencer
//                   client "Kelvara Piano". Whatever a patchbay connects to
//                   them plays. Windows has none.
//   chosen device   one device of the system's input list, opened by the
//                   engine: on Linux the readable ALSA sequencer ports and
//                   other clients' JACK MIDI outputs, by full port name; on
//                   Windows every midiIn device.
//
// Messages arrive on the backend's own threads (a JACK process callback, an
// ALSA reader, winmm's callback). Channel messages alone are queued (a
// sequencer's clock or active sensing never wakes the program), and each
// ends a plat::waitForInput at once (plat::wakeMainLoop); the main thread
// takes them with midiInRead. Nothing polls.
//
// "Gone" is a source's last word: every note it holds must end. It comes,
// after everything the source sent before it, when the chosen device is
// closed (midiInClose, or midiInOpen of another), on every backend; and
// where the system tells (JACK and winmm do, RtMidi's ALSA ports do not)
// when the device vanishes or a connection to one of our own ports is cut.
// midiInCloseAll ends the input without it: the caller lets go of
// everything itself.
#include "platform/Types.h"

#include <cstdint>

namespace plat {

// The input devices as they are now, in the system's order (each call lists
// them again, as midiOutNumDevs does). Our own ports are never in the list.
int32_t midiInNumDevs();
// False when the device cannot be queried.
bool midiInDeviceName(int32_t id, AnsiString& name);

// Opens our own input ports; quietly nothing where the system has none.
void midiInOpenOwnPorts();
// Opens device id as the chosen input, closing the one before it.
// midiResultOk (platform/MidiDevices.h) or another result code; on failure
// no device is chosen.
uint32_t midiInOpen(int32_t id);
// Closes the chosen device, which then says it is gone; nothing when none is
// open.
void midiInClose();
// Closes the chosen device and our own ports (at exit).
void midiInCloseAll();

// Which way an event came in. A note held from a source is let go when that
// source reports itself gone.
enum class MidiInSource : uint8_t {
    OwnJackPort,
    OwnAlsaPort,
    ChosenDevice,
};
constexpr int midiInSourceCount = 3;

struct MidiInEvent {
    MidiInSource source = MidiInSource::ChosenDevice;
    // The source is gone (see above). message is then 0.
    bool gone = false;
    uint32_t message = 0; // status | data1 << 8 | data2 << 16
};

// Takes the oldest event that arrived, in order; false when none waits.
// Main thread only.
bool midiInRead(MidiInEvent& event);

} // namespace plat
