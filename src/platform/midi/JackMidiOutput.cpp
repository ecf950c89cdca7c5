#include "platform/midi/JackMidiOutput.h"

#include <jack/midiport.h>

#include <cerrno>
#include <time.h>

namespace {

constexpr size_t bufferBytes = 16384;
// How long closing waits for queued messages to go out.
constexpr int drainWaitMs = 200;

void sleepOneMs()
{
    timespec ts{0, 1000000L};
    nanosleep(&ts, nullptr);
}

} // namespace

bool JackMidiOutput::open(const char* portName, const std::string& destination)
{
    waitForConnection_ = !destination.empty();
    jack_client_t* client = jackclient::open();
    if (!client)
        return false;
    ring_ = std::make_unique<SpscRing<uint8_t>>(bufferBytes);
    port_ = jackclient::takePort(portName, JackPortIsOutput);
    generation_ = jackclient::generation();
    if (!ring_ || !port_ || !jackclient::attach(this)) {
        close();
        return false;
    }
    if (destination.empty())
        return true;
    int rc = jack_connect(client, jack_port_name(port_), destination.c_str());
    if (rc != 0 && rc != EEXIST) {
        close();
        return false;
    }
    return true;
}

bool JackMidiOutput::live() const
{
    return port_ && generation_ == jackclient::generation() && jackclient::connected();
}

JackMidiOutput::~JackMidiOutput()
{
    close();
}

void JackMidiOutput::send(const uint8_t* bytes, size_t count)
{
    if (ring_ && live())
        pushMessage(*ring_, bytes, count); // a full buffer drops the message
}

void JackMidiOutput::process(jack_nframes_t frames)
{
    // The client has cleared the port for this cycle.
    void* buffer = jack_port_get_buffer(port_, frames);
    // Until the connection is part of the graph this cycle runs on, whatever
    // the port carries is lost: keep the messages for a later cycle. A
    // connection that was live and is gone takes them with it, as does a
    // port of ours that nobody listens to.
    bool connected = jack_port_connected(port_) > 0;
    if (!connected && !carried_ && waitForConnection_)
        return;
    carried_ = true;
    uint8_t message[longestRingMessage];
    while (const size_t length = peekMessage(*ring_, message)) {
        if (connected && jack_midi_event_write(buffer, 0, message, length) != 0)
            break; // the period is full: the rest goes out in the next one
        dropMessage(*ring_, length);
    }
}

void JackMidiOutput::close()
{
    for (int waited = 0; ring_ && live() && !ring_->empty() && waited < drainWaitMs; ++waited)
        sleepOneMs();
    if (port_ && generation_ == jackclient::generation()) {
        // No cycle reads the port or the buffer once detached; only then
        // may they go. (A port of a closed client went with it.)
        jackclient::detach(this);
        jackclient::releasePort(port_);
    }
    port_ = nullptr;
    ring_.reset();
}
