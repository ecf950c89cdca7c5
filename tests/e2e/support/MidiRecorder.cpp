/*
 * Moves MIDI messages from JACK's process thread to the test. The callback only copies raw bytes
 * into ring_; drain later turns them into text in got_ on the caller's thread. messages() drains
 * on each call, and both waits poll through it, so got_ needs no lock as long as one thread does
 * the asking.
 */
#include "MidiRecorder.h"

#include "ChildProcess.h"

#include <jack/midiport.h>

#include <cstdio>

MidiRecorder::MidiRecorder(const std::string& serverName, const std::string& clientName)
{
    jack_status_t status;
    client_ = jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, serverName.c_str());
    if (!client_)
        return;
    // Made before activation, because the callback writes to it without a null check.
    ring_ = jack_ringbuffer_create(1 << 16);
    jack_set_process_callback(client_, &MidiRecorder::process, this);
    jack_port_t* port = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // port_ is set last: until then ready() is false and the callback returns at once.
    if (port && jack_activate(client_) == 0)
        port_ = port;
}

MidiRecorder::~MidiRecorder()
{
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    // Freed only after the client is closed, when no callback can still write to it.
    if (ring_)
        jack_ringbuffer_free(ring_);
}

std::string MidiRecorder::portName() const
{
    return port_ ? jack_port_name(port_) : std::string();
}

int MidiRecorder::process(jack_nframes_t frames, void* self)
{
    auto* me = static_cast<MidiRecorder*>(self);
    if (!me->port_)
        return 0;
    void* buffer = jack_port_get_buffer(me->port_, frames);
    jack_nframes_t n = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < n; ++i) {
        jack_midi_event_t ev;
        // The length travels in one byte, so longer messages are skipped, as are empty ones.
        if (jack_midi_event_get(&ev, buffer, i) != 0 || ev.size == 0 || ev.size > 255)
            continue;
        // A three-byte message needs four bytes here. When the ring is too full, the rest of this
        // cycle is dropped, so no message is stored in part.
        if (jack_ringbuffer_write_space(me->ring_) < ev.size + 1)
            break;
        unsigned char size = static_cast<unsigned char>(ev.size);
        jack_ringbuffer_write(me->ring_, reinterpret_cast<const char*>(&size), 1);
        jack_ringbuffer_write(me->ring_, reinterpret_cast<const char*>(ev.buffer), ev.size);
    }
    return 0;
}

void MidiRecorder::drain()
{
    if (!ring_)
        return;
    unsigned char size = 0;
    while (jack_ringbuffer_read_space(ring_) >= 1) {
        // The length and the body are written separately, so the length may be visible first.
        // Peeking leaves it in place for the next drain if the body is not all there yet.
        jack_ringbuffer_peek(ring_, reinterpret_cast<char*>(&size), 1);
        if (jack_ringbuffer_read_space(ring_) < 1u + size)
            break;
        jack_ringbuffer_read_advance(ring_, 1);
        unsigned char bytes[256];
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(bytes), size);
        std::string text;
        for (unsigned i = 0; i < size; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", bytes[i]);
            text += hex;
        }
        got_.push_back(text);
    }
}

bool MidiRecorder::unregisterPort()
{
    if (!port_)
        return false;
    // The process callback stops reading the port before it goes.
    jack_port_t* port = port_;
    jack_deactivate(client_);
    // Cleared while the client is inactive, so the callback finds no port once it is activated
    // again.
    port_ = nullptr;
    bool gone = jack_port_unregister(client_, port) == 0;
    jack_activate(client_);
    return gone;
}

const std::vector<std::string>& MidiRecorder::messages()
{
    drain();
    return got_;
}

bool MidiRecorder::waitForCount(size_t count, int timeoutMs)
{
    return waitUntil([&] { return messages().size() >= count; }, timeoutMs, 5);
}

void MidiRecorder::waitQuiet(int quietMs, int timeoutMs)
{
    double end = nowMs() + timeoutMs;
    size_t last = messages().size();
    double since = nowMs();
    while (nowMs() < end) {
        sleepMs(10);
        size_t now = messages().size();
        if (now != last) {
            last = now;
            // Each arrival restarts the quiet period. Running out of time returns in the same way
            // as silence, so the caller cannot tell them apart.
            since = nowMs();
        } else if (nowMs() - since >= quietMs) {
            return;
        }
    }
}
