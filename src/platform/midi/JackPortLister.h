#pragma once
// The MIDI inputs of a running JACK server, in the server's order, for the
// device list. Opening and closing a JACK client takes the server several
// periods (a tenth of a second and more), too long for every look at the
// Output menu, so one client without ports stays connected for listing. It
// never starts a server; when the server goes away the client is dropped and
// a later listing connects again.
#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class JackPortLister {
  public:
    JackPortLister() = default;
    ~JackPortLister();
    JackPortLister(const JackPortLister&) = delete;
    JackPortLister& operator=(const JackPortLister&) = delete;

    // Full port names ("client:port"); empty without a server.
    std::vector<std::string> midiInputs();
    // Whether the last listing reached a server.
    bool serverFound() const { return client_ != nullptr && !gone_; }
    // Drops the client when its server has gone away (see JackMidiOutput
    // for why that comes before any other client opens).
    void closeIfServerGone();

  private:
    bool connect();
    static void serverGone(void* self);

    jack_client_t* client_ = nullptr;
    std::atomic<bool> gone_{false};
    bool triedOnce_ = false;
    uint32_t lastFailure_ = 0;
};
