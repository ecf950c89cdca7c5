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
    ring_ = jack_ringbuffer_create(bufferBytes);
    port_ = jack_port_register(client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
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
    if (!ring_ || count == 0 || count > 255 || !live())
        return;
    // One length byte, then the message; a full buffer drops the message.
    if (jack_ringbuffer_write_space(ring_) < count + 1)
        return;
    auto length = static_cast<char>(count);
    jack_ringbuffer_write(ring_, &length, 1);
    jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(bytes), count);
}

void JackMidiOutput::process(jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(port_, frames);
    jack_midi_clear_buffer(buffer);
    // Until the connection is part of the graph this cycle runs on, whatever
    // the port carries is lost: keep the messages for a later cycle. A
    // connection that was live and is gone takes them with it, as does a
    // port of ours that nobody listens to.
    bool connected = jack_port_connected(port_) > 0;
    if (!connected && !carried_ && waitForConnection_)
        return;
    carried_ = true;
    unsigned char length = 0;
    // Whole messages only: the sender writes the length byte first.
    while (jack_ringbuffer_peek(ring_, reinterpret_cast<char*>(&length), 1) == 1 &&
           jack_ringbuffer_read_space(ring_) >= 1u + length) {
        if (!connected) {
            jack_ringbuffer_read_advance(ring_, 1u + length);
            continue;
        }
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length);
        if (!event)
            break; // the period is full: the rest goes out in the next one
        jack_ringbuffer_read_advance(ring_, 1);
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(event), length);
    }
}

void JackMidiOutput::close()
{
    for (int waited = 0; ring_ && live() && jack_ringbuffer_read_space(ring_) > 0 && waited < drainWaitMs; ++waited)
        sleepOneMs();
    if (port_ && generation_ == jackclient::generation()) {
        // No cycle reads the port or the buffer once detached; only then
        // may they go. (A port of a closed client went with it.)
        jackclient::detach(this);
        if (jackclient::connected())
            jack_port_unregister(jackclient::current(), port_);
    }
    port_ = nullptr;
    if (ring_)
        jack_ringbuffer_free(ring_);
    ring_ = nullptr;
}
