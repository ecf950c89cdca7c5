#include "platform/midi/JackClient.h"

#include "platform/posix/LibraryNoise.h"

#include "platform/Time.h"

#include <jack/midiport.h>

#include <atomic>
#include <sched.h>
#include <string>

namespace {

constexpr const char* clientName = "Kelvara Piano";
// A missing server is asked again for a list only after this long: the
// program lists its devices twice at start-up.
constexpr uint32_t listingRetryMs = 1000;
// The output and the inputs, with room to spare; the same for their ports.
constexpr int userSlots = 4;
constexpr int portSlots = 4;
// How long detaching waits for a cycle in progress (a cycle takes micro-
// seconds; this only bounds a server that stops mid-cycle).
constexpr uint32_t detachWaitMs = 500;

// A port of ours, registered for as long as the client lives. The cycle
// reads the port, whether it is an output and whether it is in use.
struct Port {
    std::string name;
    std::atomic<jack_port_t*> handle{nullptr};
    std::atomic<bool> output{false};
    std::atomic<bool> inUse{false};
};

struct Client {
    jack_client_t* handle = nullptr;
    std::atomic<bool> alive{false};
    uint32_t generation = 1;
    bool triedOnce = false;
    uint32_t lastFailure = 0;
    // The callbacks read the slots while they run; busy counts the
    // callbacks inside, so that a user is detached only once none can still
    // be holding it.
    std::atomic<JackCycleUser*> users[userSlots] = {};
    std::atomic<int> busy{0};
    Port ports[portSlots];
};

// Never destroyed: the engine closes its devices during static destruction.
Client& client()
{
    static Client* c = new Client;
    return *c;
}

int process(jack_nframes_t frames, void*)
{
    Client& c = client();
    c.busy.fetch_add(1);
    // Before the users: one that takes a port during this cycle writes
    // after the clearing.
    for (auto& port : c.ports) {
        jack_port_t* handle = port.handle.load();
        if (handle && port.output.load() && !port.inUse.load())
            jack_midi_clear_buffer(jack_port_get_buffer(handle, frames));
    }
    for (auto& slot : c.users)
        if (JackCycleUser* user = slot.load())
            user->process(frames);
    c.busy.fetch_sub(1);
    return 0;
}

void shutdown(void*)
{
    Client& c = client();
    c.alive = false;
    c.busy.fetch_add(1);
    for (auto& slot : c.users)
        if (JackCycleUser* user = slot.load())
            user->serverGone();
    c.busy.fetch_sub(1);
}

} // namespace

jack_client_t* jackclient::open()
{
    sdldesk::quietLibraries();
    closeIfServerGone();
    Client& c = client();
    if (c.handle)
        return c.handle;
    c.triedOnce = true;
    jack_status_t status;
    jack_client_t* handle = jack_client_open(clientName, JackNoStartServer, &status);
    if (!handle) {
        c.lastFailure = plat::timeGetTime();
        return nullptr;
    }
    jack_set_process_callback(handle, process, nullptr);
    jack_on_shutdown(handle, shutdown, nullptr);
    c.alive = true;
    if (jack_activate(handle) != 0) {
        c.alive = false;
        jack_client_close(handle);
        c.lastFailure = plat::timeGetTime();
        return nullptr;
    }
    c.handle = handle;
    return handle;
}

jack_client_t* jackclient::openForListing()
{
    closeIfServerGone();
    Client& c = client();
    if (!c.handle && c.triedOnce && plat::timeGetTime() - c.lastFailure < listingRetryMs)
        return nullptr;
    return open();
}

jack_client_t* jackclient::current()
{
    return client().handle;
}

bool jackclient::connected()
{
    Client& c = client();
    return c.handle && c.alive;
}

void jackclient::closeIfServerGone()
{
    Client& c = client();
    if (!c.handle || c.alive)
        return;
    jack_client_close(c.handle);
    c.handle = nullptr;
    for (auto& slot : c.users)
        slot = nullptr;
    // The ports went with the client.
    for (auto& port : c.ports) {
        port.handle = nullptr;
        port.inUse = false;
        port.name.clear();
    }
    ++c.generation;
}

uint32_t jackclient::generation()
{
    return client().generation;
}

bool jackclient::attach(JackCycleUser* user)
{
    Client& c = client();
    if (!c.handle)
        return false;
    for (auto& slot : c.users) {
        JackCycleUser* empty = nullptr;
        if (slot.compare_exchange_strong(empty, user))
            return true;
    }
    return false;
}

void jackclient::detach(JackCycleUser* user)
{
    Client& c = client();
    bool found = false;
    for (auto& slot : c.users) {
        JackCycleUser* mine = user;
        found = slot.compare_exchange_strong(mine, nullptr) || found;
    }
    // A callback that took the user before the slot emptied is still inside.
    if (found)
        waitOutCycle();
}

void jackclient::waitOutCycle()
{
    Client& c = client();
    const uint32_t start = plat::timeGetTime();
    while (c.handle && c.busy.load() > 0 && plat::timeGetTime() - start < detachWaitMs)
        sched_yield();
}

bool jackclient::isOurs(const char* fullPortName)
{
    Client& c = client();
    if (!c.handle)
        return false;
    jack_port_t* port = jack_port_by_name(c.handle, fullPortName);
    return port && jack_port_is_mine(c.handle, port);
}

jack_port_t* jackclient::takePort(const char* shortName, unsigned long flags)
{
    Client& c = client();
    if (!c.handle)
        return nullptr;
    const bool output = (flags & JackPortIsOutput) != 0;
    Port* free = nullptr;
    for (auto& port : c.ports) {
        if (port.handle && port.name == shortName) {
            if (port.inUse || port.output != output)
                return nullptr;
            port.inUse = true;
            return port.handle;
        }
        if (!port.handle && !free)
            free = &port;
    }
    if (!free)
        return nullptr;
    jack_port_t* handle = jack_port_register(c.handle, shortName, JACK_DEFAULT_MIDI_TYPE, flags, 0);
    if (!handle)
        return nullptr;
    free->name = shortName;
    free->output = output;
    free->inUse = true;
    free->handle = handle;
    return handle;
}

void jackclient::releasePort(jack_port_t* handle)
{
    Client& c = client();
    for (auto& port : c.ports)
        if (handle && port.handle == handle) {
            if (c.alive)
                jack_port_disconnect(c.handle, handle);
            port.inUse = false;
        }
}
