#pragma once
// A JACK server of the test's own, on the dummy driver, under a name no
// other test uses. Clients find it through JACK_DEFAULT_SERVER = name().
#include "ChildProcess.h"

#include <memory>
#include <string>

class JackServer {
  public:
    JackServer();
    ~JackServer();
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    bool ready_ = false;
};

// A server name that no JACK server on this machine uses.
std::string uniqueJackName(const char* purpose);
