#include "platform/midi/JackClient.h"

#include "platform/posix/LibraryNoise.h"

#include "platform/Time.h"

#include <atomic>
#include <sched.h>

namespace {

constexpr const char* clientName = "Kelvara Piano";
// A missing server is asked again for a list only after this long: the
// program lists its devices twice at start-up.
constexpr uint32_t listingRetryMs = 1000;
// The output and the inputs, with room to spare.
constexpr int userSlots = 4;
// How long detaching waits for a cycle in progress (a cycle takes micro-
// seconds; this only bounds a server that stops mid-cycle).
constexpr uint32_t detachWaitMs = 500;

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
    // libjack opens its metadata database in /dev/shm with its first
    // client, and the database library reports a folder it cannot make
    // (/dev/shm not writable, as in some chroots) straight on the error
    // stream, past the handlers quietLibraries sets.
    const int muted = sdldesk::muteStderr();
    jack_client_t* handle = jack_client_open(clientName, JackNoStartServer, &status);
    sdldesk::restoreStderr(muted);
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
