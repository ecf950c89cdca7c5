#include "JackServer.h"

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace {

void jackQuiet(const char*)
{
}

// Periods of 1024 frames by default: without real-time scheduling on a busy
// machine, short periods overrun, and an overrun cycle loses MIDI.
std::unique_ptr<ChildProcess> startJackd(const std::string& name, int period)
{
    return std::make_unique<ChildProcess>(std::vector<std::string>{"jackd", "--no-realtime", "-n", name, "-d", "dummy",
                                                                   "-r", "48000", "-p", std::to_string(period)});
}

bool answers(const std::string& name)
{
    jack_status_t status;
    jack_client_t* c = jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &status, name.c_str());
    if (!c)
        return false;
    jack_client_close(c);
    return true;
}

} // namespace

std::string uniqueJackName(const char* purpose)
{
    static std::atomic<int> counter{0};
    return std::string("kelvara-") + purpose + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

JackServer::JackServer(std::string name, int period) : name_(std::move(name)), period_(period)
{
    jack_set_error_function(jackQuiet);
    jack_set_info_function(jackQuiet);
    server_ = startJackd(name_, period_);
    ready_ = waitUntil([&] { return answers(name_); }, 10000, 50);
}

JackServer::~JackServer()
{
    server_.reset();
    // A killed server leaves its name in JACK's registry of servers, which
    // has room for only a few on the machine. A server started under the
    // name again takes the entry over and frees it when it ends in order
    // (unless one of that name already runs again).
    if (killed_ && !answers(name_)) {
        std::unique_ptr<ChildProcess> again = startJackd(name_, period_);
        waitUntil([&] { return answers(name_); }, 5000, 50);
    }
}

bool JackServer::end(int signal)
{
    if (!server_ || !server_->started())
        return false;
    ready_ = false;
    killed_ = killed_ || signal == SIGKILL;
    kill(server_->pid(), signal);
    return server_->waitExit(10000).has_value();
}
