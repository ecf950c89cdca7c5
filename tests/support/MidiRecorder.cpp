/*
 * Runs a JACK client whose process callback copies incoming MIDI messages into a ring and posts a
 * semaphore, while the test's thread takes them out again. The reading side goes through pop(), so
 * messages(), next() and drain() share one queue: what one has taken, the others no longer find
 * there. port_ is the switch between the two sides: open() sets it as its last step,
 * unregisterPort() clears it, and a cycle that finds it null records nothing. Some waits poll the
 * collected texts; next() sleeps on the semaphore instead.
 */
#include "MidiRecorder.h"

#include "ChildProcess.h"

#include "platform/midi/JackCycleOrder.h"

#include <jack/midiport.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// sem_timedwait wants an absolute CLOCK_REALTIME time while deadlines here are on JACK's clock, so
// only the remaining span is carried over. tv_nsec must stay below 1000000000: with 900000000 ns
// on the clock and us = 200000, ns is 1100000000, which becomes one more second and 100000000 ns.
timespec realtimeAfterUs(jack_time_t us)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t ns = static_cast<uint64_t>(ts.tv_nsec) + us * 1000u;
    ts.tv_sec += static_cast<time_t>(ns / 1000000000u);
    ts.tv_nsec = static_cast<long>(ns % 1000000000u);
    return ts;
}

} // namespace

std::string MidiEvent::text() const
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", bytes[i]);
        out += hex;
    }
    return out;
}

MidiRecorder::MidiRecorder(const std::string& serverName, const std::string& clientName)
{
    open(clientName, serverName);
}

MidiRecorder::~MidiRecorder()
{
    if (client_) {
        // Deactivating ends the callbacks, which use the queue and the semaphore; only after that
        // may the semaphore be destroyed.
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    if (semaphoreReady_)
        sem_destroy(&arrived_);
}

bool MidiRecorder::open(const std::string& clientName, const std::string& serverName)
{
    if (client_) {
        error_ = "already open";
        return false;
    }
    if (sem_init(&arrived_, 0, 0) != 0) {
        error_ = "no semaphore";
        return false;
    }
    semaphoreReady_ = true;
    jack_status_t status{};
    if (serverName.empty())
        client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    else
        client_ = jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, serverName.c_str());
    if (!client_) {
        error_ = "no JACK server (status " + std::to_string(static_cast<int>(status)) + ")";
        return false;
    }
    jack_set_process_callback(client_, &MidiRecorder::process, this);
    jack_set_xrun_callback(client_, &MidiRecorder::xrun, this);
    jack_port_t* port = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port) {
        error_ = "could not register the MIDI input";
        return false;
    }
    if (jack_activate(client_) != 0) {
        error_ = "could not activate the client";
        return false;
    }
    // Published only after activation has succeeded, so ready() stays false after any failure
    // above.
    port_ = port;
    return true;
}

std::string MidiRecorder::portName() const
{
    jack_port_t* port = port_;
    return port ? jack_port_name(port) : std::string();
}

uint32_t MidiRecorder::sampleRate() const
{
    return client_ ? jack_get_sample_rate(client_) : 0;
}

uint32_t MidiRecorder::bufferSize() const
{
    return client_ ? jack_get_buffer_size(client_) : 0;
}

int32_t MidiRecorder::indexAmongMidiInputs() const
{
    if (!client_)
        return -1;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (!ports)
        return -1;
    int32_t found = -1;
    std::string ours = portName();
    for (int32_t i = 0; ports[i]; ++i)
        if (ours == ports[i]) {
            found = i;
            break;
        }
    jack_free(ports);
    return found;
}

int32_t MidiRecorder::connectionCount() const
{
    jack_port_t* port = port_;
    return port ? jack_port_connected(port) : 0;
}

bool MidiRecorder::connectFrom(const std::string& outputPort, int32_t waitMs)
{
    jack_port_t* port = port_;
    if (!client_ || !port)
        return false;
    // With waitMs 50 the port is looked up at 0, 20 and 40 ms; with 0 it is still looked up once.
    for (int32_t waited = 0; waited <= waitMs; waited += 20) {
        if (jack_port_by_name(client_, outputPort.c_str())) {
            int r = jack_connect(client_, outputPort.c_str(), jack_port_name(port));
            return r == 0 || r == EEXIST;
        }
        sleepMs(20);
    }
    return false;
}

int MidiRecorder::process(jack_nframes_t frames, void* self)
{
    auto* r = static_cast<MidiRecorder*>(self);
    // Read before any other work, so that the stamp holds none of the time the recording takes.
    // All messages of the cycle share it.
    jack_time_t entered = jack_get_time();
    jack_port_t* port = r->port_;
    if (port) {
        jackcycle::cycleEntered();
        r->record(port, frames, entered);
        jackcycle::cycleLeft();
    }
    return 0;
}

void MidiRecorder::record(jack_port_t* port, jack_nframes_t frames, jack_time_t entered)
{
    void* buffer = jack_port_get_buffer(port, frames);
    // An event carries only its offset into the cycle. With a cycle that starts at frame 48000, an
    // offset of 480 means frame 48480, 10 ms later at 48 kHz.
    jack_nframes_t cycleStart = jack_last_frame_time(client_);
    jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool any = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t in;
        // A record holds at most 255 bytes; a longer message is left out whole rather than cut.
        if (jack_midi_event_get(&in, buffer, i) != 0 || in.size == 0 || in.size > 255)
            continue;
        Record rec{
            jack_frames_to_time(client_, cycleStart + in.time), entered, in.time, static_cast<uint32_t>(in.size), {}};
        std::memcpy(rec.bytes, in.buffer, in.size);
        // When the ring is full the rest of this cycle's messages are lost, but those already
        // queued still get their post.
        if (!queue_.push(rec))
            break;
        any = true;
    }
    // One post covers the whole cycle, so a reader has to empty the queue before it waits again,
    // as next() does.
    if (any)
        sem_post(&arrived_);
}

int MidiRecorder::xrun(void* self)
{
    static_cast<MidiRecorder*>(self)->xruns_.fetch_add(1);
    return 0;
}

bool MidiRecorder::pop(MidiEvent& event)
{
    Record rec;
    if (!queue_.pop(rec))
        return false;
    event.frameUs = rec.frameUs;
    event.callbackUs = rec.callbackUs;
    event.offset = rec.offset;
    event.bytes.assign(rec.bytes, rec.bytes + rec.size);
    return true;
}

// Moves what is queued to the end of got_, which is not cleared, so counts and the last message
// refer to the recorder's whole life and not to the time since a call.
const std::vector<std::string>& MidiRecorder::messages()
{
    MidiEvent e;
    while (pop(e))
        got_.push_back(e.text());
    return got_;
}

bool MidiRecorder::waitForCount(size_t count, int timeoutMs)
{
    return waitUntil([&] { return messages().size() >= count; }, timeoutMs, 5);
}

bool MidiRecorder::waitForLast(const std::string& message, int timeoutMs)
{
    return waitUntil([&] { return !messages().empty() && messages().back() == message; }, timeoutMs, 5);
}

void MidiRecorder::waitQuiet(int quietMs, int timeoutMs)
{
    double end = nowMs() + timeoutMs;
    size_t last = messages().size();
    // The pause is measured from the last growth of the list, or from the call when nothing comes.
    // Running out of timeoutMs looks the same to the caller as quiet.
    double since = nowMs();
    while (nowMs() < end) {
        sleepMs(10);
        size_t now = messages().size();
        if (now != last) {
            last = now;
            since = nowMs();
        } else if (nowMs() - since >= quietMs) {
            return;
        }
    }
}

bool MidiRecorder::next(MidiEvent& event, jack_time_t deadlineUs)
{
    // The queue is tried before the clock, so a message that is already there is handed out even
    // after the deadline. Messages passed over also overwrite event, so it means nothing after
    // false.
    for (;;) {
        while (pop(event))
            if (event.isChannelMessage())
                return true;
        jack_time_t now = jack_get_time();
        if (now >= deadlineUs)
            return false;
        // Both times are unsigned; the check above keeps the difference from wrapping around.
        timespec until = realtimeAfterUs(deadlineUs - now);
        // A post that races this wait only ends it early; the queue is the truth.
        while (sem_timedwait(&arrived_, &until) != 0 && errno == EINTR) {
        }
    }
}

void MidiRecorder::drain()
{
    // The posts are taken back along with the messages, or the next wait would wake for nothing.
    // Texts already in got_ stay.
    MidiEvent e;
    while (pop(e)) {
    }
    if (semaphoreReady_)
        while (sem_trywait(&arrived_) == 0) {
        }
}

bool MidiRecorder::unregisterPort()
{
    jack_port_t* port = port_;
    if (!port)
        return false;
    // The process callback stops reading the port before it goes.
    jack_deactivate(client_);
    port_ = nullptr;
    bool gone = jack_port_unregister(client_, port) == 0;
    jack_activate(client_);
    return gone;
}
