#pragma once
// The order in which JACK runs the process callbacks of one program's
// clients, told to ThreadSanitizer. In each cycle the server runs a client
// that writes to a port before the clients that read it, and one cycle ends
// before the next begins; it keeps that order with futexes in shared memory,
// which the race detector cannot see. Untold, it takes every message passed
// through a port buffer between two clients of one process (a test's and
// ours) for a race, and stops the callback to report or suppress it: long
// enough for the server to drop the client from the cycle, so that what
// follows is lost. Every JACK process callback calls cycleEntered() first
// and cycleLeft() last. Only the callbacks share this order: what a callback
// shares with any other thread is checked as before. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#define KELVARA_JACK_CYCLE_ORDER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVARA_JACK_CYCLE_ORDER 1
#endif
#endif

#ifdef KELVARA_JACK_CYCLE_ORDER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace jackcycle {
inline char order;
inline void cycleEntered()
{
    __tsan_acquire(&order);
}
inline void cycleLeft()
{
    __tsan_release(&order);
}
} // namespace jackcycle
#else
namespace jackcycle {
inline void cycleEntered()
{
}
inline void cycleLeft()
{
}
} // namespace jackcycle
#endif
