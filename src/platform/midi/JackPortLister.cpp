/*
 * Both lists come from one query on the shared JACK client, filtered by direction, with our own
 * ports skipped.
 */
#include "platform/midi/JackPortLister.h"

#include "platform/midi/JackClient.h"

namespace {

std::vector<std::string> othersPorts(unsigned long flags)
{
    std::vector<std::string> names;
    jack_client_t* client = jackclient::openForListing();
    // Also null for a second after a failed connection, so a server just started may not show yet.
    if (!client)
        return names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (!ports)
        return names;
    for (const char** p = ports; *p; ++p)
        if (!jackclient::isOurs(*p))
            names.emplace_back(*p);
    jack_free(ports);
    return names;
}

} // namespace

std::vector<std::string> jackports::midiInputs()
{
    return othersPorts(JackPortIsInput);
}

std::vector<std::string> jackports::midiOutputs()
{
    return othersPorts(JackPortIsOutput);
}

bool jackports::serverFound()
{
    // Asks no server itself: false until a listing or an open has connected the client.
    return jackclient::connected();
}
