#pragma once
// How much sound the Windows stream keeps queued ahead of the device, decided
// at each wake-up of its render thread. Plain arithmetic, so that the numbers
// can be checked on any system.
//
// The stream starts with one device period queued: a key then sounds within
// about two periods. A wake-up that finds the queue empty, or that comes so
// late that the queue must have run dry meanwhile, is a break in the sound:
// the queue grows by a period, or more when the wait was longer, so that such
// a wait leaves a period queued next time. A stall far beyond the longest
// queue (a machine that stopped, a debugger) is no reason to grow, and
// neither is a break in the first moments after the device opened: the
// program is still starting then, and nothing plays yet. Once the
// sound has played on without a break for a while, the queue shrinks back a
// period at a time to its start.
namespace synthqueue {

struct Limits {
    int period;  // frames the device takes at each pass
    int start;   // the queue's length at first, and its floor
    int longest; // its ceiling (at most the device's buffer)
    int rate;    // frames per second
};

struct Wake {
    int queued;     // frames still queued when the thread woke
    double waitMs;  // since the wake-up before
    double quietMs; // since the queue last changed length or broke
    double openMs;  // since the device opened
};

// Clean play for this long shrinks the queue by a period.
constexpr double shrinkAfterMs = 2000;
// A wait this much longer than the longest queue is a stall, not a short queue.
constexpr double stallFactor = 4;
// Breaks this soon after the device opened are not answered.
constexpr double settleMs = 1000;

// The queue length, in frames, for this wake-up and the ones after it.
int lengthAfterWake(int length, const Limits& limits, const Wake& wake);
// Whether the wake shows a break in the sound: nothing queued, or a wait a
// period longer than what was queued after the wake-up before.
bool breakAt(int length, const Limits& limits, const Wake& wake);

} // namespace synthqueue
