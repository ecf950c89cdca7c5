#pragma once
// A JACK client with one MIDI input port that keeps every message it gets, in
// order, stamped on JACK's clock in two ways: when the recorder's process
// callback had it in its buffer (jack_get_time, a reading of the clock), and
// where the event sits in the JACK timeline (the cycle's frame time plus the
// event's offset, converted by JACK's own estimate of the cycle times).
// Tests read the messages as text like "90 3c 64"; the latency harness takes
// the stamped channel messages one by one.
#include "base/SpscRing.h"

#include <jack/jack.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct MidiEvent {
    jack_time_t frameUs = 0;    // jack_frames_to_time(last frame time + offset)
    jack_time_t callbackUs = 0; // jack_get_time() on entry to the process callback
    uint32_t offset = 0;        // frames into the cycle where the sender placed it
    std::vector<uint8_t> bytes;

    uint8_t status() const { return bytes.empty() ? 0 : bytes[0]; }
    uint8_t data1() const { return bytes.size() > 1 ? bytes[1] : 0; }
    uint8_t data2() const { return bytes.size() > 2 ? bytes[2] : 0; }
    bool isChannelMessage() const { return status() >= 0x80 && status() < 0xF0; }
    bool isNoteOn() const { return (status() & 0xF0) == 0x90 && data2() > 0; }
    bool isNoteOff() const { return (status() & 0xF0) == 0x80 || ((status() & 0xF0) == 0x90 && data2() == 0); }
    // "90 3c 64"
    std::string text() const;
};

class MidiRecorder {
  public:
    MidiRecorder() = default;
    // Opens at once; ready() says whether that worked.
    MidiRecorder(const std::string& serverName, const std::string& clientName);
    ~MidiRecorder();
    MidiRecorder(const MidiRecorder&) = delete;
    MidiRecorder& operator=(const MidiRecorder&) = delete;

    // Opens the client on the named server, or when the name is empty on the
    // one JACK_DEFAULT_SERVER names, never starting one. False with a reason
    // in error() when that fails.
    bool open(const std::string& clientName, const std::string& serverName = {});
    bool ready() const { return port_ != nullptr; }
    const std::string& error() const { return error_; }

    std::string portName() const; // "client:in"
    jack_client_t* client() const { return client_; }
    uint32_t sampleRate() const;
    uint32_t bufferSize() const;

    // Index of our input among the server's MIDI inputs, in the order the
    // server lists them; -1 when it is not listed.
    int32_t indexAmongMidiInputs() const;
    // Number of ports connected to our input.
    int32_t connectionCount() const;
    // Connects an output port to our input; waits at most waitMs for the
    // port to appear.
    bool connectFrom(const std::string& outputPort, int32_t waitMs);

    // Everything received so far, as text.
    const std::vector<std::string>& messages();
    // Waits until at least count messages have arrived.
    bool waitForCount(size_t count, int timeoutMs);
    // Waits until no message has arrived for quietMs.
    void waitQuiet(int quietMs, int timeoutMs);
    // Waits until the last message received is this one (e.g. the volume
    // that ends what a device gets when it is opened): the end of a burst
    // told by its content rather than by a pause, which a busy machine may
    // put in the middle of it.
    bool waitForLast(const std::string& message, int timeoutMs);

    // The next channel message received (others are passed over), waiting
    // at most until deadlineUs on JACK's clock. False when none came in time.
    bool next(MidiEvent& event, jack_time_t deadlineUs);
    // Throws away everything received and not yet taken.
    void drain();
    // Cycles in which the server reported an xrun since the client opened.
    uint32_t xruns() const { return xruns_.load(); }

    // The port goes away while the client stays on the server.
    bool unregisterPort();

  private:
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);
    // The process step proper, between the marks of the cycle's order.
    void record(jack_port_t* port, jack_nframes_t frames, jack_time_t entered);
    // Takes the oldest message out of the queue.
    bool pop(MidiEvent& event);

    jack_client_t* client_ = nullptr;
    std::atomic<jack_port_t*> port_{nullptr};
    // From the process callback to whoever reads the messages.
    struct Record {
        jack_time_t frameUs;
        jack_time_t callbackUs;
        uint32_t offset;
        uint32_t size;
        uint8_t bytes[255];
    };
    SpscRing<Record> queue_{4096};
    sem_t arrived_{};
    bool semaphoreReady_ = false;
    std::atomic<uint32_t> xruns_{0};
    std::string error_;
    std::vector<std::string> got_;
};
