#pragma once
// A JACK client with one MIDI input port that keeps every message it gets,
// in order, as text like "90 3c 64".
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <string>
#include <vector>

class MidiRecorder {
  public:
    MidiRecorder(const std::string& serverName, const std::string& clientName);
    ~MidiRecorder();
    MidiRecorder(const MidiRecorder&) = delete;
    MidiRecorder& operator=(const MidiRecorder&) = delete;

    bool ready() const { return port_ != nullptr; }
    std::string portName() const; // "client:in"
    // Everything received so far.
    const std::vector<std::string>& messages();
    // Waits until at least count messages have arrived.
    bool waitForCount(size_t count, int timeoutMs);
    // Waits until no message has arrived for quietMs.
    void waitQuiet(int quietMs, int timeoutMs);
    // The port goes away while the client stays on the server.
    bool unregisterPort();

  private:
    static int process(jack_nframes_t frames, void* self);
    void drain();

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    std::vector<std::string> got_;
};
