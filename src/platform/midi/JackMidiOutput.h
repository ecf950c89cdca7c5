#pragma once
// An output port of ours on the program's JACK client, connected to one MIDI input, or
// to none: then other programs connect to it, and what is sent while nothing
// is connected goes nowhere (a listener that comes later must not get it all
// at once).
//
// Written here rather than taken from RtMidi's JACK backend, which frees its
// message buffer while its process callback may still be reading it (a crash
// when the device closes) and sends its first messages before the new
// connection carries them (the device's reset, program and volume lost).
// Here messages wait in the buffer until the connection is live in the cycle
// that sends them, and the buffer outlives the client. Once the connection
// has carried messages and is lost (the other program or its port went
// away), what is sent goes nowhere: kept, it would all sound at once if the
// port were connected again, including notes whose ends were dropped from a
// full buffer.
#include "platform/midi/JackClient.h"
#include "platform/midi/MessageRing.h"

#include <jack/jack.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class JackMidiOutput final : public JackCycleUser {
  public:
    JackMidiOutput() = default;
    ~JackMidiOutput() override; // lets queued messages go out first, briefly
    JackMidiOutput(const JackMidiOutput&) = delete;
    JackMidiOutput& operator=(const JackMidiOutput&) = delete;

    // Takes our port portName from the client and connects it to the input
    // port with the full name destination ("client:port"), unless that is
    // empty; false when there is no server (none is ever started), the port
    // is taken, or there is no such destination.
    bool open(const char* portName, const std::string& destination);
    // Once the server has gone away, every message is dropped.
    void send(const uint8_t* bytes, size_t count);
    // Lets queued messages out (briefly), then gives the port back to the
    // client with its connections cut.
    void close();

  private:
    void process(jack_nframes_t frames) override;
    // The port is on the client as it is now, and its server runs.
    bool live() const;

    jack_port_t* port_ = nullptr;
    uint32_t generation_ = 0;
    // Each message as its length, then its bytes.
    std::unique_ptr<SpscRing<uint8_t>> ring_;
    bool waitForConnection_ = true; // false for a port others connect to
    bool carried_ = false;          // touched by the process callback alone
};
