#include "platform/synth/StreamLength.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A longer stream is longer by whole steps of 128 frames (2.7 ms at 48 kHz):
// every step costs each key as much latency.
constexpr int growthStep = 128;
// The server keeps about three quarters of the length queued (the rest is
// its own latency); a stream half as long again as a wait still has sound
// queued at the wait's end.
constexpr double waitMargin = 1.5;
// After growing, the server needs a moment to fill the longer queue: a
// dropout or a large request meanwhile says nothing about the length.
constexpr double settleMs = 500;
// The way back: half a growth step (1.3 ms at 48 kHz) after each five quiet
// seconds, once the remembered stalls allow it. From the longest length back
// to the start takes about two minutes after the last stall has been
// forgotten; a step back costs nothing audible, since the server only asks
// for less until its queue is down to the new length.
constexpr int shrinkStep = growthStep / 2;
constexpr double quietBeforeStepMs = 5000;
// A dropout is answered for 45 to 60 s: the memory is kept in quarters of a
// minute, the current one and the three before it.
constexpr double quarterMs = 15000;
constexpr int quarters = 4;

constexpr double never = -std::numeric_limits<double>::infinity();

int64_t quarterOf(double ms)
{
    return static_cast<int64_t>(std::floor(ms / quarterMs));
}

} // namespace

StreamLength::StreamLength(int rate, int start, int longest, bool shrinks)
    : rate_(rate), start_(start), longest_(std::max(start, longest)), shrinks_(shrinks), frames_(start),
      grownMs_(never), changedMs_(never)
{
}

int StreamLength::lengthAfterDropout(int frames, int longest, int rate, double stoppedMs)
{
    if (frames >= longest || rate <= 0 || stoppedMs >= longest * 1000.0 / rate)
        return frames;
    int needed = static_cast<int>(std::ceil(stoppedMs * waitMargin * rate / 1000.0));
    int next = std::max(frames + growthStep, needed);
    next = (next + growthStep - 1) / growthStep * growthStep;
    return std::min(next, longest);
}

int StreamLength::afterDropout(double nowMs, double stoppedMs)
{
    if (nowMs - grownMs_ >= settleMs) {
        int next = lengthAfterDropout(frames_, longest_, rate_, stoppedMs);
        if (next != frames_) {
            grownMs_ = changedMs_ = nowMs;
            frames_ = next;
        }
    }
    // Also a dropout that left the length as it was (while the queue was
    // still filling, or a stall no length bridges) holds the length it met.
    remember(nowMs, frames_);
    return frames_;
}

int StreamLength::whenQuiet(double nowMs)
{
    if (!shrinks_ || frames_ <= start_ || nowMs - changedMs_ < quietBeforeStepMs)
        return frames_;
    const int floor = std::max(start_, longestRemembered(nowMs));
    if (frames_ > floor) {
        frames_ = std::max(floor, frames_ - shrinkStep);
        changedMs_ = nowMs;
    }
    return frames_;
}

void StreamLength::remember(double nowMs, int frames)
{
    const int64_t q = quarterOf(nowMs);
    Remembered& slot = recent_[((q % quarters) + quarters) % quarters];
    if (slot.quarter != q)
        slot = {q, 0};
    slot.frames = std::max(slot.frames, frames);
}

int StreamLength::longestRemembered(double nowMs) const
{
    const int64_t q = quarterOf(nowMs);
    int longest = 0;
    for (const Remembered& r : recent_)
        if (r.quarter > q - quarters && r.quarter <= q)
            longest = std::max(longest, r.frames);
    return longest;
}
