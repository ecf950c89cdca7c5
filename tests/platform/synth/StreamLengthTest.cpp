// How long the sound server's stream becomes after it ran dry: long enough to
// bridge the wait that emptied it, in whole steps, never past the longest
// length, and not at all for a stop no accepted length would bridge; and how
// it comes back: never while a dropout of the last minute needed the length,
// then in small steps after quiet spells, never below its start.
#include "platform/synth/StreamLength.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StreamLength, ADropoutLengthensTheStreamEnoughToBridgeTheWaitThatCausedIt)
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
        EXPECT_EQ(StreamLength::lengthAfterDropout(c.frames, longest, rate, c.stoppedMs), c.expected)
            << "from " << c.frames << " frames after a wait of " << c.stoppedMs << " ms";
}

TEST(StreamLength, TheLengthAfterADropoutFollowsTheSampleRate)
{
    // The same 9 ms wait at 96 kHz: 1296 frames, rounded to whole steps.
    EXPECT_EQ(StreamLength::lengthAfterDropout(1024, 4096, 96000, 9.0), 1408);
    // The longest length is a duration too: 4096 frames at 96 kHz is
    // 42.7 ms, so a 20 ms wait is bridged and a 50 ms one is not.
    EXPECT_EQ(StreamLength::lengthAfterDropout(1024, 4096, 96000, 20.0), 2944);
    EXPECT_EQ(StreamLength::lengthAfterDropout(1024, 4096, 96000, 50.0), 1024);
}

// What the stream meets, in order, and its length after each.
struct Event {
    double atMs;
    double stoppedMs; // a dropout after this wait; quiet for a negative one
    int expected;
    const char* what;
};
constexpr double quiet = -1;

void play(StreamLength& length, const std::vector<Event>& events)
{
    for (const Event& e : events) {
        const int got = e.stoppedMs < 0 ? length.whenQuiet(e.atMs) : length.afterDropout(e.atMs, e.stoppedMs);
        EXPECT_EQ(got, e.expected) << "at " << e.atMs << " ms: " << e.what;
    }
}

TEST(StreamLength, ComesBackInSmallStepsOnlyOnceTheStallsOfTheLastMinuteArePast)
{
    StreamLength length(48000, 768, 2048, true);
    play(length, {
                     {0, 2.7, 896, "a dropout: one step longer"},
                     {100, 2.7, 896, "the longer queue still filling: the dropout says nothing"},
                     {600, 16.0, 1152, "a 16 ms stall: long enough to bridge it"},
                     {10000, quiet, 1152, "quiet for ten seconds: still held"},
                     {59999, quiet, 1152, "the stalls are still within the last minute"},
                     {60000, quiet, 1088, "they are forgotten: half a step back"},
                     {64999, quiet, 1088, "the next step waits for five quiet seconds"},
                     {65000, quiet, 1024, "the next step"},
                     {66000, 100.0, 1024, "a stall no length bridges leaves the length..."},
                     {71000, quiet, 1024, "...but holds it"},
                     {104999, quiet, 1024, "39 s later: still held"},
                     {120000, quiet, 960, "54 s later, forgotten: the way back goes on"},
                     {120500, 2.7, 1152, "a dropout after a step back: longer again, in whole steps"},
                     {175000, quiet, 1152, "held for the next minute"},
                     {180000, quiet, 1088, ""},
                     {185000, quiet, 1024, ""},
                     {190000, quiet, 960, ""},
                     {195000, quiet, 896, ""},
                     {200000, quiet, 832, ""},
                     {205000, quiet, 768, "back at the start"},
                     {300000, quiet, 768, "never below it"},
                 });
}

TEST(StreamLength, KeepsTheLengthItGrewToForAtLeastFortyFiveSecondsOrForEver)
{
    struct Case {
        const char* what;
        int start, longest;
        bool shrinks;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"a dropout at the end of a quarter minute",
         768,
         2048,
         true,
         {{14999, 2.7, 896, "grown"}, {59999, quiet, 896, "45 s later: held"}, {60000, quiet, 832, "forgotten"}}},
        {"a stream that never shrinks",
         768,
         2048,
         false,
         {{0, 9.0, 896, "grown"},
          {1000, 16.0, 1152, "grown further"},
          {600000, quiet, 1152, "ten quiet minutes later"},
          {600001, 100.0, 1152, "a stall no length bridges"}}},
        {"a fixed length", 2048, 2048, true, {{0, 9.0, 2048, "a dropout"}, {60000, quiet, 2048, "quiet"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamLength length(48000, c.start, c.longest, c.shrinks);
        play(length, c.events);
    }
}

} // namespace
