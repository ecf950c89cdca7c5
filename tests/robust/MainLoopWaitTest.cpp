// The main loop waits for input: an idle program takes no turns of its own,
// and a scheduled note start or end still goes out at its time. Also the
// headless backend's wait without limit, which these tests stand on.
#include "app/AppFixture.h"
#include "platform/Application.h"
#include "platform/Keys.h"

using namespace apptest;

namespace {

constexpr uint16_t vkEscape = plat::vk::Escape;

class LoopWaitTest : public AppTest {
  protected:
    // Runs the program, noting the time of every message pass.
    void runRecordingPasses()
    {
        headless::setPumpHook([this] { passes.push_back(headless::now()); });
        program->run();
        headless::setPumpHook(nullptr);
    }

    // Passes strictly between the two times (relative to `running`).
    int32_t passesBetween(uint32_t from, uint32_t to) const
    {
        int32_t n = 0;
        for (uint32_t t : passes)
            if (t > running + from && t < running + to)
                ++n;
        return n;
    }

    std::vector<uint32_t> passes;
};

} // namespace

TEST_F(LoopWaitTest, IdleProgramTakesNoTurnsWhileAKeyIsHeld)
{
    start();
    program->createForms();
    headless::postKeyDown(running, 'A');
    headless::postKeyUp(running + 60000, 'A');
    headless::postKeyDown(running + 60010, vkEscape);
    runRecordingPasses();
    EXPECT_EQ(passesBetween(0, 60000), 0);
    EXPECT_EQ(timeOf(noteOff(32)), int64_t(running + 60000));
}

TEST_F(LoopWaitTest, ScheduledStartsAndEndsGoOutAtTheirTime)
{
    start();
    program->createForms();
    // A note of two steps (250 ms at the default tempo) with a layer on
    // channel 1 two beats (1000 ms) later: two starts and two ends ahead.
    headless::postCall(running, [this] {
        Instrument& v = program->synth.instruments.at(0);
        v.layerChannel = 1;
        v.layerLevel = 0.5;
        v.startNote(12, 100, 2);
    });
    headless::postKeyDown(running + 2000, vkEscape);
    runRecordingPasses();

    EXPECT_EQ(timeOf(noteOn(36)), int64_t(running));
    EXPECT_EQ(timeOf(noteOff(36)), int64_t(running + 250));
    EXPECT_EQ(timeOf({0x91, 36, 100}), int64_t(running + 1000));
    EXPECT_EQ(timeOf({0x91, 36, 0}), int64_t(running + 1250));
    // Asleep in between: one turn for each due time and none besides.
    EXPECT_EQ(passesBetween(1, 250), 0);
    EXPECT_EQ(passesBetween(251, 1000), 0);
    EXPECT_EQ(passesBetween(1001, 1250), 0);
    EXPECT_EQ(passesBetween(1251, 2000), 0);
}

namespace {

struct WaitCase {
    const char* name;
    int64_t eventAt;    // -1: nothing queued
    int64_t timerAt;    // -1: no timer
    bool timerVisible;  // the form with the timer is shown
    uint32_t expectNow; // where the clock stops
    bool expectInput;   // the wait ended for an event
};

void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}

const WaitCase waitCases[] = {
    {"NothingQueuedMovesOnByTheIdleStep", -1, -1, false, headless::idleWaitMs, false},
    {"QueuedEventEndsTheWait", 70, -1, false, 70, true},
    {"EventAlreadyDueEndsItAtOnce", 0, -1, false, 0, true},
    {"VisibleFormsTimerComesFirst", 70, 50, true, 50, false},
    {"HiddenFormsTimerIsNotWaitedFor", 70, 50, false, 70, true},
    {"TimerAloneEndsTheWait", -1, 30, true, 30, false},
};

class HeadlessWaitWithoutLimit : public ::testing::TestWithParam<WaitCase> {};

TEST_P(HeadlessWaitWithoutLimit, StopsAtTheNextEventOrTimer)
{
    const WaitCase& c = GetParam();
    headless::reset();
    plat::Form form(plat::FormKind::Popup);
    if (c.timerAt >= 0)
        form.startTimer(static_cast<uint32_t>(c.timerAt));
    if (c.timerVisible)
        form.show();
    if (c.eventAt >= 0)
        headless::postCall(static_cast<uint32_t>(c.eventAt), [] {});
    EXPECT_EQ(plat::waitForInput(plat::noWaitLimit), c.expectInput);
    EXPECT_EQ(headless::now(), c.expectNow);
    headless::reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessWaitWithoutLimit, ::testing::ValuesIn(waitCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
