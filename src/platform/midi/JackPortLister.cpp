#include "platform/midi/JackPortLister.h"

#include "platform/Time.h"

namespace {

constexpr const char* listerName = "Kelvara Piano devices";
// A missing server is asked again only after this long: the program lists
// its devices twice at start-up.
constexpr uint32_t retryAfterMs = 1000;

} // namespace

JackPortLister::~JackPortLister()
{
    if (client_)
        jack_client_close(client_);
}

void JackPortLister::serverGone(void* self)
{
    static_cast<JackPortLister*>(self)->gone_ = true;
}

void JackPortLister::closeIfServerGone()
{
    if (client_ && gone_) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

bool JackPortLister::connect()
{
    closeIfServerGone();
    if (client_)
        return true;
    uint32_t now = plat::timeGetTime();
    if (triedOnce_ && now - lastFailure_ < retryAfterMs)
        return false;
    triedOnce_ = true;
    jack_status_t status;
    client_ = jack_client_open(listerName, JackNoStartServer, &status);
    if (!client_) {
        lastFailure_ = now;
        return false;
    }
    gone_ = false;
    jack_on_shutdown(client_, &JackPortLister::serverGone, this);
    return true;
}

std::vector<std::string> JackPortLister::midiInputs()
{
    std::vector<std::string> names;
    if (!connect())
        return names;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (!ports)
        return names;
    for (const char** p = ports; *p; ++p)
        names.emplace_back(*p);
    jack_free(ports);
    return names;
}
