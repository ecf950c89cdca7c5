#pragma once
// The MIDI ports of other programs on a running JACK server, in the server's
// order, for the device lists: their inputs (where our output can go) and
// their outputs (what our input can listen to). Asked through the program's
// one JACK client (JackClient.h), which never starts a server; our own ports
// are never listed, so the program is never offered its own input as an
// output or the other way round.
#include <string>
#include <vector>

namespace jackports {

// Full port names ("client:port"); empty without a server.
std::vector<std::string> midiInputs();
std::vector<std::string> midiOutputs();
// Whether the last listing reached a server.
bool serverFound();

} // namespace jackports
