/*
 * Checks how the synth's queue length, in frames, is chosen after each wake of its feeder. Every
 * case passes a current length and a wake's readings to one call of lengthAfterWake under the same
 * limits, and compares the new length. No state is kept between cases, so each row stands alone
 * and time appears only as numbers in the wake.
 */
#include "platform/synth/QueueLength.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// 10 ms periods at 48 kHz, from one period up to five.
constexpr synthqueue::Limits limits{480, 480, 2400, 48000};

struct QueueCase {
    const char* name;
    int length;
    synthqueue::Wake wake;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// QueueCase; failures then show the case's name.
void PrintTo(const QueueCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueueLength : public testing::TestWithParam<QueueCase> {};

TEST_P(QueueLength, GrowsAfterABreakAndShrinksAfterCleanPlay)
{
    const QueueCase& c = GetParam();
    EXPECT_EQ(synthqueue::lengthAfterWake(c.length, limits, c.wake), c.expected);
}

// At 48 frames a millisecond, a 21 ms wait is 1008 frames, past the 960 of queue and period
// together. Rounded up to 1440 with a period to spare, it gives 1920. A 19 ms wait is 912 frames
// and changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, QueueLength,
                         testing::Values(QueueCase{"onTime", 480, {240, 10, 500, 5000}, 480},
                                         QueueCase{"emptyQueueGrowsAPeriod", 480, {0, 10, 500, 5000}, 960},
                                         // A wake later than the queue and a period: nothing was
                                         // heard for a while even though the device reports sound.
                                         QueueCase{"lateWakeCoversTheWait", 480, {100, 21, 500, 5000}, 1920},
                                         QueueCase{"slightlyLateIsNoBreak", 480, {100, 19, 500, 5000}, 480},
                                         QueueCase{"longWaitCoveredWithAPeriodToSpare", 960, {0, 35, 500, 5000}, 2400},
                                         QueueCase{"neverPastTheLongest", 2400, {0, 10, 500, 5000}, 2400},
                                         QueueCase{"aStallLeavesItAlone", 960, {0, 250, 500, 5000}, 960},
                                         QueueCase{"noGrowthWhileTheProgramStarts", 480, {0, 30, 500, 999}, 480},
                                         QueueCase{"growthOnceSettled", 480, {0, 30, 500, 1000}, 1920},
                                         QueueCase{"cleanPlayShrinksAPeriod", 1920, {1000, 10, 2000, 5000}, 1440},
                                         QueueCase{"notYetQuietLongEnough", 1920, {1000, 10, 1999, 5000}, 1920},
                                         QueueCase{"neverBelowTheStart", 480, {200, 10, 9000, 5000}, 480}),
                         [](const testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

} // namespace
