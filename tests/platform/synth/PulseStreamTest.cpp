// How long the sound server's stream becomes after it ran dry: long enough to
// bridge the wait that emptied it, in whole steps, never past the longest
// length, and not at all for a stop no accepted length would bridge.
#include "platform/synth/PulseStream.h"

#include <gtest/gtest.h>

namespace {

TEST(PulseStream, ADropoutLengthensTheStreamEnoughToBridgeTheWaitThatCausedIt)
{
    constexpr int rate = 48000, longest = 2048; // 42.7 ms
    struct Case {
        int frames;
        double stoppedMs;
        int expected;
    };
    const Case cases[] = {
        // A dropout with no long wait seen (the server's side was late):
        // one step.
        {512, 2.7, 640},
        {512, 0.0, 640},
        // A wait of 9 ms needs 648 frames; whole steps round that up.
        {512, 9.0, 768},
        // 16 ms needs 1152 frames, more than one step at once.
        {512, 16.0, 1152},
        // From a length that is not a whole step, the next whole one.
        {600, 1.0, 768},
        // Never past the longest length, even when the wait asks for more.
        {1920, 5.0, 2048},
        {512, 40.0, 2048},
        // At the longest length it stays.
        {2048, 10.0, 2048},
        // A stop as long as the longest stream, or longer (the machine
        // stopped altogether): no accepted length bridges it, so the
        // stream keeps its short length and its latency.
        {512, 42.7, 512},
        {512, 100.0, 512},
        {1024, 250.0, 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulseStream::lengthAfterDropout(c.frames, longest, rate, c.stoppedMs), c.expected)
            << "from " << c.frames << " frames after a wait of " << c.stoppedMs << " ms";
}

TEST(PulseStream, TheLengthAfterADropoutFollowsTheSampleRate)
{
    // The same 9 ms wait at 96 kHz: 1296 frames, rounded to whole steps.
    EXPECT_EQ(PulseStream::lengthAfterDropout(1024, 4096, 96000, 9.0), 1408);
    // The longest length is a duration too: 4096 frames at 96 kHz is
    // 42.7 ms, so a 20 ms wait is bridged and a 50 ms one is not.
    EXPECT_EQ(PulseStream::lengthAfterDropout(1024, 4096, 96000, 20.0), 2944);
    EXPECT_EQ(PulseStream::lengthAfterDropout(1024, 4096, 96000, 50.0), 1024);
}

} // namespace
