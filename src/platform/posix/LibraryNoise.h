#pragma once
// The program prints nothing in normal use, but SDL, ALSA, JACK, RtMidi and
// FluidSynth all have something to say when a device is missing. Their
// message hooks are pointed at nothing, and what writes straight to the
// error stream (RtMidi's start, the database under libjack's metadata) is
// given /dev/null for the moment it talks.

namespace sdldesk {

// Sets SDL's hints and every library's message handler; only the first call
// does anything. Call it before any of those libraries starts.
void quietLibraries();

// Points the error stream at /dev/null; returns a token for restoreStderr,
// -1 when nothing was changed.
int muteStderr();
void restoreStderr(int token);

} // namespace sdldesk
