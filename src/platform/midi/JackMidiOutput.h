#pragma once
// An output port of ours on the JACK server, connected to one MIDI input, or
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
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class JackMidiOutput {
  public:
    JackMidiOutput() = default;
    ~JackMidiOutput(); // lets queued messages go out first, briefly
    JackMidiOutput(const JackMidiOutput&) = delete;
    JackMidiOutput& operator=(const JackMidiOutput&) = delete;

    // Registers clientName:portName and connects it to the input port with
    // the full name destination ("client:port"), unless that is empty; false
    // when there is no server (none is ever started) or no such port.
    bool open(const char* clientName, const char* portName, const std::string& destination);
    void send(const uint8_t* bytes, size_t count);
    // Lets queued messages out (briefly), then closes the client.
    void close();
    // When the server has gone away, closes the client, and every later
    // message is dropped. The JACK library must not be left holding a
    // client of a vanished server while another client opens: the two share
    // its state, and closing the old one afterwards crashes.
    void closeIfServerGone();

  private:
    static int process(jack_nframes_t frames, void* self);
    static void serverGone(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    std::atomic<bool> serverAlive_{false};
    bool waitForConnection_ = true; // false for a port others connect to
    bool carried_ = false;          // touched by the process callback alone
};
