/*
 * Records what arrives at a JACK MIDI input. JACK's process thread stamps each channel message and
 * puts it in a ring buffer, then posts a semaphore; the reading thread takes the messages out with
 * next(). The ring buffer allows one writer and one reader, so next() and drain() belong to a
 * single thread. Both use the queue without checking it, so open() must have succeeded first.
 */
#include "MidiRecorder.h"

#include <jack/midiport.h>

#include <cerrno>
#include <ctime>
#include <thread>

namespace {

constexpr size_t queueBytes = 1 << 16;

// sem_timedwait wants an absolute CLOCK_REALTIME time while the deadlines are on JACK's clock, so
// only the remaining span is carried over. With tv_nsec at 900000000 and us at 250000 the sum is
// 1150000000: one second is carried and 150000000 ns stay.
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

// The client goes first because its callback uses the queue and the semaphore. Each part is tested
// since open() may have stopped halfway.
MidiRecorder::~MidiRecorder()
{
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    if (queue_)
        jack_ringbuffer_free(queue_);
    if (semaphoreReady_)
        sem_destroy(&arrived_);
}

bool MidiRecorder::open(const std::string& clientName)
{
    if (sem_init(&arrived_, 0, 0) != 0) {
        error_ = "no semaphore";
        return false;
    }
    semaphoreReady_ = true;
    queue_ = jack_ringbuffer_create(queueBytes);
    if (!queue_) {
        error_ = "no ring buffer";
        return false;
    }
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client_) {
        error_ = "no JACK server (status " + std::to_string(static_cast<int>(status)) + ")";
        return false;
    }
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port_) {
        error_ = "could not register the MIDI input";
        return false;
    }
    // Set before activation, as process() may run as soon as jack_activate is called; the port,
    // queue and semaphore exist by then.
    jack_set_process_callback(client_, process, this);
    jack_set_xrun_callback(client_, xrun, this);
    if (jack_activate(client_) != 0) {
        error_ = "could not activate the client";
        return false;
    }
    return true;
}

std::string MidiRecorder::portName() const
{
    return port_ ? jack_port_name(port_) : std::string();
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
            // Leaves the loop rather than the function, so that the list is still freed.
            found = i;
            break;
        }
    jack_free(ports);
    return found;
}

int32_t MidiRecorder::connectionCount() const
{
    return port_ ? jack_port_connected(port_) : 0;
}

bool MidiRecorder::connectFrom(const std::string& outputPort, int32_t waitMs)
{
    if (!client_)
        return false;
    for (int32_t waited = 0; waited <= waitMs; waited += 20) {
        if (jack_port_by_name(client_, outputPort.c_str())) {
            int r = jack_connect(client_, outputPort.c_str(), jack_port_name(port_));
            // EEXIST means the two ports are connected already, which is as good as a new
            // connection.
            return r == 0 || r == EEXIST;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool MidiRecorder::next(MidiEvent& event, jack_time_t deadlineUs)
{
    for (;;) {
        if (jack_ringbuffer_read_space(queue_) >= sizeof(MidiEvent)) {
            jack_ringbuffer_read(queue_, reinterpret_cast<char*>(&event), sizeof(MidiEvent));
            return true;
        }
        // Reached only with the queue empty, so an event already there is returned even when the
        // deadline has passed.
        jack_time_t now = jack_get_time();
        if (now >= deadlineUs)
            return false;
        timespec until = realtimeAfterUs(deadlineUs - now);
        // A post that races this wait only ends it early; the queue is the truth.
        while (sem_timedwait(&arrived_, &until) != 0 && errno == EINTR) {
        }
    }
}

void MidiRecorder::drain()
{
    MidiEvent e;
    while (jack_ringbuffer_read_space(queue_) >= sizeof(MidiEvent))
        jack_ringbuffer_read(queue_, reinterpret_cast<char*>(&e), sizeof(MidiEvent));
    // next() can take events without taking their posts; leftovers would make later waits end
    // early.
    while (sem_trywait(&arrived_) == 0) {
    }
}

int MidiRecorder::process(jack_nframes_t frames, void* self)
{
    auto* r = static_cast<MidiRecorder*>(self);
    jack_time_t entered = jack_get_time();
    void* buffer = jack_port_get_buffer(r->port_, frames);
    jack_nframes_t cycleStart = jack_last_frame_time(r->client_);
    uint32_t count = jack_midi_get_event_count(buffer);
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t in;
        // Keeps channel messages only, status 0x80 to 0xEF.
        if (jack_midi_event_get(&in, buffer, i) != 0 || in.size == 0 || in.buffer[0] < 0x80 || in.buffer[0] >= 0xF0)
            continue;
        MidiEvent e;
        // in.time counts frames from the cycle's start, so the stamp is the event's own time, not
        // the callback's.
        e.frameUs = jack_frames_to_time(r->client_, cycleStart + in.time);
        e.callbackUs = entered;
        e.offset = in.time;
        e.status = in.buffer[0];
        e.data1 = in.size > 1 ? in.buffer[1] : 0;
        e.data2 = in.size > 2 ? in.buffer[2] : 0;
        // An event goes in whole or not at all, which keeps the reader aligned on event
        // boundaries.
        if (jack_ringbuffer_write_space(r->queue_) >= sizeof(MidiEvent)) {
            jack_ringbuffer_write(r->queue_, reinterpret_cast<const char*>(&e), sizeof(MidiEvent));
            any = true;
        }
    }
    if (any)
        sem_post(&r->arrived_);
    return 0;
}

int MidiRecorder::xrun(void* self)
{
    auto* r = static_cast<MidiRecorder*>(self);
    r->xruns_.fetch_add(1);
    return 0;
}
