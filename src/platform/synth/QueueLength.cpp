/*
 * Decides the queue's next length from one wake-up's timings, keeping no state: the caller carries
 * length and clocks between calls.
 */
#include "platform/synth/QueueLength.h"

#include <algorithm>
#include <cmath>

namespace synthqueue {

namespace {

double msOf(int frames, int rate)
{
    return 1000.0 * frames / rate;
}

} // namespace

bool breakAt(int length, const Limits& limits, const Wake& wake)
{
    return wake.queued <= 0 || wake.waitMs > msOf(length + limits.period, limits.rate);
}

int lengthAfterWake(int length, const Limits& limits, const Wake& wake)
{
    // A period of zero would otherwise divide by zero below.
    const int period = std::max(1, limits.period);
    if (breakAt(length, limits, wake)) {
        if (wake.openMs < settleMs || wake.waitMs > stallFactor * msOf(limits.longest, limits.rate))
            return length;
        // Whole periods that cover the wait, and one to spare.
        const int waited = static_cast<int>(std::ceil(wake.waitMs * limits.rate / 1000.0 / period)) * period;
        // At 48000 Hz, period and length 480, a 25 ms wait is 1200 frames, rounded up to 1440: the
        // queue becomes 1920, if longest allows.
        return std::min(limits.longest, std::max(length + period, waited + period));
    }
    if (wake.quietMs >= shrinkAfterMs && length > limits.start)
        return std::max(limits.start, length - period);
    return length;
}

} // namespace synthqueue
