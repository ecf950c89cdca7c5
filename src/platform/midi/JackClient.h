#pragma once
// The program's one client on a JACK server, "Kelvara Piano", shared by
// everything of ours that JACK sees: the output port, our own input port, the
// port that listens to a chosen input device, and the device lists.
//
// One client, because every port of ours carries the client's name
// ("Kelvara Piano:MIDI out", "Kelvara Piano:MIDI in") and a second client
// would be renamed by the server; and because the JACK library must never be
// left holding a client of a vanished server while another client opens. It
// keeps tables per process, indexed by the number a server gives each client;
// a new server hands the same numbers out again, and closing the old client
// afterwards undoes the new one's entries or crashes. So every way in here
// first closes the client of a server that has gone away.
//
// The client is the one owner of our ports: each is registered the first
// time it is asked for and stays registered while the client lives, and
// nothing else registers or unregisters a port on it. The JACK library walks
// the client's list of ports on its notification thread, without a lock,
// whenever another program changes the connections; a port unregistered
// meanwhile crashes the process (jack2 issue 216). So closing a port of ours
// cuts its connections instead, and every cycle starts each output port of
// ours empty: one that nobody writes to sends nothing, not its last cycle
// again.
//
// The client never starts a server. It stays connected once a server
// answered (opening a client takes the server several periods, too long for
// every look at a menu) until that server goes away.
//
// Main thread only, except where a comment says otherwise.
#include <jack/jack.h>

#include <cstdint>

// Something with ports on the client: its process step runs in every cycle
// of the server while it is attached.
class JackCycleUser {
  public:
    virtual ~JackCycleUser() = default;
    // On the server's real-time thread: no lock, no allocation.
    virtual void process(jack_nframes_t frames) = 0;
    // On a thread of the JACK library's, once the server has gone away.
    virtual void serverGone() {}
};

namespace jackclient {

// The client, connecting when there is none; null without a server.
jack_client_t* open();
// The same for a device list, which is asked for often: a missing server is
// asked again only a second after it was last found missing.
jack_client_t* openForListing();
// The client as it is, without connecting; null when there is none.
jack_client_t* current();
// Whether the client is connected to a server that still runs.
bool connected();
// Closes the client when its server has gone away. Every port of ours goes
// with it; users see it in generation().
void closeIfServerGone();
// Changes whenever the client is closed: a port registered under another
// generation is gone.
uint32_t generation();

// From the next cycle on, user's process step runs; false when there is no
// client or no room.
bool attach(JackCycleUser* user);
// Once this returns, no cycle runs user's process step any more, so what it
// used may be freed.
void detach(JackCycleUser* user);

// Waits until no cycle is inside a user's process step: what one loaded
// before the caller changed it is no longer in use. It waits as long as that
// takes: a process step never waits or locks, so a cycle inside one always
// ends, and a slow machine only makes it end later.
void waitOutCycle();

// Our MIDI port of that short name (flags: JackPortIsInput or
// JackPortIsOutput), for one user at a time: registered the first time it
// is asked for, the same port after that. Null without a client, when it
// cannot be registered, or while another has it.
jack_port_t* takePort(const char* shortName, unsigned long flags);
// Gives the port back, its connections cut; it stays registered for the next
// taker. Call it once no process step writes to it any more.
void releasePort(jack_port_t* port);

// Whether port is one of ours (on this client).
bool isOurs(const char* fullPortName);

} // namespace jackclient
