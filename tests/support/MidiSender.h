#pragma once
// A JACK client with one MIDI output port, "client:out", that plays what it
// is given at the start of the next cycle, in order: a MIDI keyboard or a
// sequencer as the program's input sees one. The real-time side takes the
// messages from a single-producer single-consumer ring.
#include "platform/midi/MessageRing.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class MidiSender {
  public:
    // Opens at once on the named server (never starting one); ready() says
    // whether that worked.
    MidiSender(const std::string& serverName, const std::string& clientName);
    ~MidiSender();
    MidiSender(const MidiSender&) = delete;
    MidiSender& operator=(const MidiSender&) = delete;

    bool ready() const { return port_ != nullptr; }
    std::string portName() const; // "client:out"
    jack_client_t* client() const { return client_; }

    // Connects our output to that input port (waiting at most waitMs for it
    // to appear), or cuts the connection.
    bool connectTo(const std::string& inputPort, int waitMs = 3000);
    bool disconnectFrom(const std::string& inputPort);
    int32_t connectionCount() const;

    // Waits until `cycles` cycles of the server have begun (false after
    // timeoutMs). A connection made before the call carries what is sent
    // after it: the server takes up a changed graph only at a cycle's start,
    // and a message queued during the cycle that was under way when the
    // connection was made could go out on the old graph.
    bool awaitCycles(int cycles = 2, int timeoutMs = 5000) const;

    // Queued for the next cycle; false when the queue is full.
    bool send(const std::vector<uint8_t>& bytes);
    bool send(uint8_t status, uint8_t data1, uint8_t data2) { return send({status, data1, data2}); }

  private:
    static int process(jack_nframes_t frames, void* self);

    jack_client_t* client_ = nullptr;
    // Set before the client is activated: its process step reads it.
    jack_port_t* port_ = nullptr;
    // Each message as its length, then its bytes.
    SpscRing<uint8_t> queue_{1 << 16};
    std::atomic<uint64_t> cycles_{0};
};
