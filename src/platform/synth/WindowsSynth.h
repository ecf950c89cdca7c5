#pragma once
// The Windows build's built-in synthesiser: our SoundFont engine on a WASAPI
// stream, listed as a MIDI output device of its own ("Built-in
// synthesiser"). The system's own General MIDI synthesiser answers a key a
// tenth of a second or more late; this one within a few milliseconds.
//
// The SoundFont is the file the environment variable KELVARA_SOUNDFONT
// names when it is set and not empty (that file alone), else
// SoundFont\TimGM6mb.sf2 beside the program. It is mapped, not read: the
// load parses its preset tables only (milliseconds even for a large file),
// and the samples of an instrument come from disk when it first plays, so
// it is loaded on the caller's thread when the device list is first asked
// for. Without a SoundFont that loads the device is not listed.
//
// Messages reach the stream's thread through a ring; it applies them before
// each period it renders. Everything here is called from the main thread.
#include <cstdint>

namespace winsynth {

constexpr const char* deviceName = "Built-in synthesiser";

// Whether the SoundFont loaded (tried once, at the first call).
bool available();
// Starts the sound; false when there is no SoundFont or it already plays.
bool open();
void send(uint32_t message);
// Note-off for every note and the pedal up, on all 16 channels.
void reset();
// Ends the sound; the next open starts from the engine's defaults.
void close();

} // namespace winsynth
