#include "platform/midi/JackClient.h"
#include "platform/midi/JackCycleOrder.h"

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
// The output and the inputs, with room to spare; the same for their ports
// (the output's, our own input's and the device's).
constexpr int userSlots = 4;
constexpr int portSlots = 4;

// A port of ours, registered for as long as the client lives.
struct Port {
    std::string name;              // main thread only
    bool taken = false;            // main thread only
    jack_port_t* handle = nullptr; // set before the cycle may see the slot
    bool output = false;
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
    // The cycle reads the first portCount slots; a slot is filled before the
    // count that shows it, and not changed again while the client lives.
    Port ports[portSlots];
    std::atomic<int> portCount{0};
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
    jackcycle::cycleEntered();
    // Before the users, so that one writing to its port this cycle writes
    // after the clearing.
    const int ports = c.portCount.load(std::memory_order_acquire);
    for (int i = 0; i < ports; ++i)
        if (c.ports[i].output)
            jack_midi_clear_buffer(jack_port_get_buffer(c.ports[i].handle, frames));
    for (auto& slot : c.users)
        if (JackCycleUser* user = slot.load())
            user->process(frames);
    jackcycle::cycleLeft();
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
    plat::posix::quietLibraries();
    closeIfServerGone();
    Client& c = client();
    if (c.handle)
        return c.handle;
    c.triedOnce = true;
    jack_status_t status;
    // libjack opens its metadata database in /dev/shm with its first
    // client, and the database library reports a folder it cannot make
    // (/dev/shm not writable, as in some chroots) straight on the error
    // stream, past the handlers quietLibraries sets.
    const int muted = plat::posix::muteStderr();
    jack_client_t* handle = jack_client_open(clientName, JackNoStartServer, &status);
    plat::posix::restoreStderr(muted);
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
    // The ports went with the client, whose cycles have ended.
    c.portCount = 0;
    for (Port& port : c.ports)
        port = Port{};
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
    // No time limit: giving up would let the caller free what the cycle
    // still uses.
    while (client().busy.load() > 0)
        sched_yield();
}

jack_port_t* jackclient::takePort(const char* shortName, unsigned long flags)
{
    Client& c = client();
    if (!c.handle)
        return nullptr;
    const bool output = (flags & JackPortIsOutput) != 0;
    const int count = c.portCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        Port& port = c.ports[i];
        if (port.name != shortName)
            continue;
        if (port.taken || port.output != output)
            return nullptr;
        port.taken = true;
        return port.handle;
    }
    if (count == portSlots)
        return nullptr;
    jack_port_t* handle = jack_port_register(c.handle, shortName, JACK_DEFAULT_MIDI_TYPE, flags, 0);
    if (!handle)
        return nullptr;
    c.ports[count] = Port{shortName, true, handle, output};
    c.portCount.store(count + 1, std::memory_order_release);
    return handle;
}

void jackclient::releasePort(jack_port_t* handle)
{
    Client& c = client();
    const int count = c.portCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (handle && c.ports[i].handle == handle) {
            if (c.alive)
                jack_port_disconnect(c.handle, handle);
            c.ports[i].taken = false;
        }
}

bool jackclient::isOurs(const char* fullPortName)
{
    Client& c = client();
    if (!c.handle)
        return false;
    jack_port_t* port = jack_port_by_name(c.handle, fullPortName);
    return port && jack_port_is_mine(c.handle, port);
}
