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

bool JackMidiOutput::open(const char* clientName, const char* portName, const std::string& destination)
{
    waitForConnection_ = !destination.empty();
    jack_status_t status;
    client_ = jack_client_open(clientName, JackNoStartServer, &status);
    if (!client_)
        return false;
    ring_ = jack_ringbuffer_create(bufferBytes);
    port_ = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!ring_ || !port_) {
        close();
        return false;
    }
    jack_set_process_callback(client_, &JackMidiOutput::process, this);
    jack_on_shutdown(client_, &JackMidiOutput::serverGone, this);
    serverAlive_ = true;
    if (jack_activate(client_) != 0) {
        close();
        return false;
    }
    if (destination.empty())
        return true;
    int rc = jack_connect(client_, jack_port_name(port_), destination.c_str());
    if (rc != 0 && rc != EEXIST) {
        close();
        return false;
    }
    return true;
}

JackMidiOutput::~JackMidiOutput()
{
    close();
}

void JackMidiOutput::send(const uint8_t* bytes, size_t count)
{
    if (!ring_ || count == 0 || count > 255 || !serverAlive_)
        return;
    // One length byte, then the message; a full buffer drops the message.
    if (jack_ringbuffer_write_space(ring_) < count + 1)
        return;
    auto length = static_cast<char>(count);
    jack_ringbuffer_write(ring_, &length, 1);
    jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(bytes), count);
}

int JackMidiOutput::process(jack_nframes_t frames, void* self)
{
    auto* me = static_cast<JackMidiOutput*>(self);
    void* buffer = jack_port_get_buffer(me->port_, frames);
    jack_midi_clear_buffer(buffer);
    // Until the connection is part of the graph this cycle runs on, whatever
    // the port carries is lost: keep the messages for a later cycle. A
    // connection that was live and is gone takes them with it, as does a
    // port of ours that nobody listens to.
    bool connected = jack_port_connected(me->port_) > 0;
    if (!connected && !me->carried_ && me->waitForConnection_)
        return 0;
    me->carried_ = true;
    unsigned char length = 0;
    // Whole messages only: the sender writes the length byte first.
    while (jack_ringbuffer_peek(me->ring_, reinterpret_cast<char*>(&length), 1) == 1 &&
           jack_ringbuffer_read_space(me->ring_) >= 1u + length) {
        if (!connected) {
            jack_ringbuffer_read_advance(me->ring_, 1u + length);
            continue;
        }
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length);
        if (!event)
            break; // the period is full: the rest goes out in the next one
        jack_ringbuffer_read_advance(me->ring_, 1);
        jack_ringbuffer_read(me->ring_, reinterpret_cast<char*>(event), length);
    }
    return 0;
}

void JackMidiOutput::serverGone(void* self)
{
    static_cast<JackMidiOutput*>(self)->serverAlive_ = false;
}

void JackMidiOutput::closeIfServerGone()
{
    if (client_ && !serverAlive_)
        close();
}

void JackMidiOutput::close()
{
    if (client_) {
        for (int waited = 0; ring_ && serverAlive_ && jack_ringbuffer_read_space(ring_) > 0 && waited < drainWaitMs;
             ++waited)
            sleepOneMs();
        // The process callback has stopped once the client is closed; only
        // then may the buffer go.
        jack_client_close(client_);
        client_ = nullptr;
        port_ = nullptr;
    }
    if (ring_)
        jack_ringbuffer_free(ring_);
    ring_ = nullptr;
}
