#pragma once
// The ALSA sequencer as output, input and the device lists reach it: through
// RtMidi, one client "Kelvara Piano" per open port, only where the sequencer
// exists. Asking the file system first keeps RtMidi quiet on a machine
// without one (it prints before it throws).
#include <RtMidi.h>

#include <memory>
#include <string>

namespace alsaseq {

constexpr const char* clientName = "Kelvara Piano";

// Whether the sequencer's device file can be opened.
bool present();
// The file whose presence means "the sequencer exists" ("/dev/snd/seq"
// unless a test says otherwise).
void setDevice(const std::string& path);

// A fresh client of RtMidi's on the sequencer, or null, without a word.
std::unique_ptr<RtMidiOut> connectOut();
std::unique_ptr<RtMidiIn> connectIn();

// An error callback for RtMidi that keeps it quiet.
void ignoreError(RtMidiError::Type, const std::string&, void*);

// Marks *failed (a bool) on an error, not a warning: how a step that RtMidi
// does not report otherwise is seen to fail.
void noteError(RtMidiError::Type type, const std::string&, void* failed);

// Whether a port name as RtMidi lists it ("client:port 128:0") is one of the
// ports of a client of ours: neither list offers them.
bool isOurs(const std::string& port);

} // namespace alsaseq
