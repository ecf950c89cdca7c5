#pragma once
// The ALSA sequencer as output, input and the device lists reach it: through
// RtMidi, one client "Kelvara Piano" per open port, only where the sequencer
// exists. Asking the file system first keeps RtMidi quiet on a machine
// without one (it prints before it throws). Both directions list and open
// their ports here, the same way.
#include <RtMidi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace alsaseq {

constexpr const char* clientName = "Kelvara Piano";

// Whether the sequencer's device file can be opened.
bool present();
// The file whose presence means "the sequencer exists" ("/dev/snd/seq"
// unless a test says otherwise).
void setDevice(const std::string& path);

// The ports that take output (outputPorts) or can be read (inputPorts), by
// their full name as RtMidi lists them ("client:port 128:0"), in the
// sequencer's order, ours left out; empty without a sequencer. A listing that
// fails half-way gives what it had so far.
std::vector<std::string> outputPorts();
std::vector<std::string> inputPorts();

// Connects a new client's port ourPort to the port of that full name, found
// again by it (numbers shift as programs come and go). Null and a result
// code (plat::MidiResult) when it cannot. The input's callback is set before
// the connection, so nothing the port plays is missed.
std::unique_ptr<RtMidiOut> openOutput(const std::string& port, const char* ourPort, uint32_t& result);
std::unique_ptr<RtMidiIn> openInput(const std::string& port, const char* ourPort, RtMidiIn::RtMidiCallback callback,
                                    void* data, uint32_t& result);

// A port ourPort of our own that other programs connect to (we connect it to
// nothing); null when it cannot be made.
std::unique_ptr<RtMidiOut> openOwnOutput(const char* ourPort);
std::unique_ptr<RtMidiIn> openOwnInput(const char* ourPort, RtMidiIn::RtMidiCallback callback, void* data);

} // namespace alsaseq
