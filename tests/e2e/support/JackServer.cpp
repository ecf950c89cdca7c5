/*
 * Starts a private jackd and holds the constructor until a probe client can connect or ten seconds
 * pass; ready_ keeps the outcome.
 */
#include "JackServer.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>

namespace {
void jackQuiet(const char*)
{
}
} // namespace

std::string uniqueJackName(const char* purpose)
{
    // The process id separates test processes and the counter separates calls within one: process
    // 4321 might get "kelvara-test-4321-0".
    static std::atomic<int> counter{0};
    return std::string("kelvara-") + purpose + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

JackServer::JackServer() : name_(uniqueJackName("test"))
{
    jack_set_error_function(jackQuiet);
    jack_set_info_function(jackQuiet);
    // Periods of 1024 frames: without real-time scheduling on a busy
    // machine, short periods overrun, and an overrun cycle loses MIDI.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "1024"});
    ready_ = waitUntil(
        [&] {
            jack_status_t status;
            // JackNoStartServer makes the probe fail while the server is not up, instead of
            // launching another one.
            jack_client_t* c = jack_client_open(
                "probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name_.c_str());
            if (!c)
                return false;
            jack_client_close(c);
            return true;
        },
        10000, 50);
}

JackServer::~JackServer()
{
    server_.reset();
}
