// How long the sound server's stream becomes after it ran dry: long enough to
// bridge the wait that emptied it, in whole steps, never past the longest
// length, and not at all for a stop no accepted length would bridge; and how
// it shrinks back while no dropout comes.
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

TEST(PulseStream, AQuietStreamShrinksBackAStepASecondToItsStartUnlessAStepBackWasBlamed)
{
    constexpr int start = 768;
    constexpr double none = -1;
    struct Case {
        const char* what;
        int frames;
        PulseStream::Quiet quiet; // since the change, the dropout, the blamed dropout
        int expected;
    };
    const Case cases[] = {
        {"at its start length it stays", 768, {60000, 60000, none}, 768},
        {"a second after growing, one step back", 2048, {1000, 1000, none}, 1920},
        {"a second after the last step, the next", 1920, {1000, 9000, none}, 1792},
        {"not yet a second since the last step", 1920, {999, 9000, none}, 1920},
        {"a dropout that left the length as it was restarts the wait", 1920, {9000, 400, none}, 1920},
        {"never below the start", 896, {1000, 9000, none}, 768},
        {"a length between steps comes down to the start", 800, {1000, 9000, none}, 768},
        {"after a dropout that blamed a step back: held", 1152, {10000, 10000, 10000}, 1152},
        {"held while later dropouts blame nothing", 1152, {10000, 2000, 29000}, 1152},
        {"the hold ends after half a minute", 1152, {30000, 30000, 30000}, 1024},
        {"an old blamed dropout holds nothing", 1152, {2000, 2000, 45000}, 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulseStream::lengthWhenQuiet(c.frames, start, c.quiet), c.expected) << c.what;

    // A stream that never grew (a fixed length) is its own start.
    EXPECT_EQ(PulseStream::lengthWhenQuiet(2048, 2048, {60000, 60000, none}), 2048);
}

TEST(PulseStream, ADropoutSoonAfterAStepBackBlamesIt)
{
    struct Case {
        double dropoutAfterShrinkMs;
        bool blamed;
    };
    const Case cases[] = {
        {0, true},      // at once
        {1500, true},   // before the next step would have come
        {4999, true},   // within five seconds
        {5000, false},  // the shorter length held five seconds
        {60000, false}, // long back at its start
        {-1, false},    // no step back at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulseStream::blamesShrink(c.dropoutAfterShrinkMs), c.blamed) << c.dropoutAfterShrinkMs << " ms";
}

} // namespace
