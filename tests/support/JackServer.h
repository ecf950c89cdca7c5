#pragma once
// A JACK server of the test's own, on the dummy driver, under a name no
// other test uses. Clients find it through JACK_DEFAULT_SERVER = name().
#include "ChildProcess.h"

#include <memory>
#include <string>

// A server name that no JACK server on this machine uses.
std::string uniqueJackName(const char* purpose);

class JackServer {
  public:
    // A new name, or the name of a server that went away, to start it again.
    // period: frames a cycle at 48 kHz; a test that times messages to the
    // millisecond needs cycles shorter than that.
    explicit JackServer(std::string name = uniqueJackName("test"), int period = 1024);
    ~JackServer();
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // Sends the server the signal (SIGTERM: it ends in order and tells its
    // clients; SIGKILL: it is gone at once) and waits until it has ended.
    bool end(int signal);

  private:
    std::string name_;
    int period_;
    std::unique_ptr<ChildProcess> server_;
    bool ready_ = false;
    bool killed_ = false;
};
