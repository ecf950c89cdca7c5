// The program run as a whole on the manual clock: start-up order, the main
// loop's quit conditions, the minimise request, the inactive application,
// and the options written once at the end.
#include "AppFixture.h"

#include "gfx/ControlContext.h"
#include "gfx/Geometry.h"
#include "platform/Keys.h"
#include "windows/WfreeAppsSplashScreen.h"

#include <cstring>
#include <functional>
#include <stdexcept>

using namespace apptest;

namespace {

constexpr uint16_t vkEscape = plat::vk::Escape;

} // namespace

TEST_F(AppTest, RunShowsTheSplashFirstPlaysKeysAndEndsOnEscSavingTheOptions)
{
    headless::setMidiDevices({"Microsoft GS Wavetable Synth"});
    start();
    bool splashUp = false;
    int32_t widthDuringSplash = 0;
    headless::postCall(1000, [&] {
        splashUp = FfreeAppsSplashScreen->visible();
        widthDuringSplash = Fmain->clientWidth();
    });
    headless::postKeyDown(running, 'A');
    headless::postKeyDown(running + 40, 'A'); // an auto-repeat
    headless::postKeyUp(running + 100, 'A');
    headless::postKeyDown(running + 200, vkEscape);
    program->run();

    EXPECT_TRUE(splashUp);
    EXPECT_EQ(widthDuringSplash, 1);
    EXPECT_TRUE(headless::priorityRaised());
    EXPECT_EQ(headless::timerPeriodDepth(), 0);
    EXPECT_EQ(Fmain->clientWidth(), 980);
    EXPECT_FALSE(Fmain->visible());
    // Esc ends the loop within a turn or two.
    EXPECT_LT(headless::now(), running + 200 + 10);

    std::vector<Msg> notes;
    for (const Msg& m : sent())
        if (m.status == 0x90)
            notes.push_back(m);
    EXPECT_EQ(notes, (std::vector<Msg>{noteOn(32), noteOff(32)}));
    EXPECT_GE(timeOf(noteOn(32)), int64_t(running));
    EXPECT_LE(timeOf(noteOn(32)), int64_t(running + 3));

    finish();
    EXPECT_EQ(headless::midiLog().back().op, headless::MidiOp::Close);
    EXPECT_EQ(optionsFile(), "<Kelvara Options>\r\nmidiDevice=0\r\nshowKeyAssignment=false\r\n"
                             "whiteModel=true\r\n</Kelvara Options>\r\n");
}

// The real start: the splash is painted before the output device opens, and
// the main window appears only laid out, once the splash has gone.
TEST_F(AppTest, SplashFirstStartPaintsTheSplashBeforeTheDeviceOpens)
{
    headless::setMidiDevices({"Microsoft GS Wavetable Synth"});
    int32_t openAtFirstPass = -1, splashPaintsAtFirstPass = -1;
    headless::setPumpHook([&] {
        if (openAtFirstPass < 0 && FfreeAppsSplashScreen != nullptr) {
            openAtFirstPass = headless::openDeviceCount();
            splashPaintsAtFirstPass = headless::paintCount(FfreeAppsSplashScreen);
        }
    });
    program = std::make_unique<Program>(Program::Start::SplashFirst);
    headless::setPumpHook(nullptr);
    EXPECT_EQ(openAtFirstPass, 0);
    EXPECT_EQ(splashPaintsAtFirstPass, 0); // painted in that pass, after the hook
    EXPECT_GE(headless::paintCount(FfreeAppsSplashScreen), 1);
    EXPECT_FALSE(headless::takePresented(FfreeAppsSplashScreen).empty());
    EXPECT_EQ(headless::openDeviceCount(), 1);

    struct Seen {
        bool splash = false, main = false;
        int32_t mainWidth = 0;
    };
    Seen during, after;
    auto look = [](Seen& s) { s = {FfreeAppsSplashScreen->visible(), Fmain->visible(), Fmain->clientWidth()}; };
    // The splash's two seconds run from its first picture, not from run().
    headless::postCall(1900, [&] { look(during); });
    headless::postCall(2100, [&] { look(after); });
    headless::postKeyDown(running, 'A');
    headless::postKeyUp(running + 50, 'A');
    headless::postKeyDown(running + 100, vkEscape);
    program->run();

    EXPECT_TRUE(during.splash);
    EXPECT_FALSE(during.main);
    EXPECT_EQ(during.mainWidth, 1);
    EXPECT_FALSE(after.splash);
    EXPECT_TRUE(after.main);
    EXPECT_EQ(after.mainWidth, 980);
    EXPECT_GE(timeOf(noteOn(32)), int64_t(running));
    finish();
    EXPECT_NE(optionsFile().find("midiDevice=0\r\n"), std::string::npos);
}

// A close request while the splash still has the screen ends the program
// when the splash has gone, without the main window ever appearing.
TEST_F(AppTest, SplashFirstStartEndsOnACloseRequestDuringTheSplash)
{
    program = std::make_unique<Program>(Program::Start::SplashFirst);
    bool mainEverShown = false;
    headless::setPumpHook([&] { mainEverShown = mainEverShown || (Fmain != nullptr && Fmain->visible()); });
    headless::postCall(500, [&] { Fmain->close(); });
    program->run();
    headless::setPumpHook(nullptr);
    EXPECT_TRUE(Fmain->closing);
    EXPECT_FALSE(mainEverShown);
    EXPECT_LT(headless::now(), 2100u);
}

// The real start draws the splash's picture before the display connection is
// made, while the desktop's libraries load; the splash shows that picture as
// if it had drawn it itself, title included.
TEST_F(AppTest, SplashPictureDrawnAheadIsTheOneTheSplashShows)
{
    struct Start {
        std::vector<uint8_t> composition; // the static picture
        bool windowShowsIt = true;        // outside the glow, pixel for pixel
    };
    auto startAndLook = [&](bool ahead) {
        Start seen;
        program = std::make_unique<Program>(Program::Start::SplashFirst,
                                            ahead ? drawSplashPictureAhead(applicationTitle) : nullptr);
        const Limage& c = FfreeAppsSplashScreen->picture->splashComposition;
        const PixelSurface* window = FfreeAppsSplashScreen->surface();
        const TRect glow = FfreeAppsSplashScreen->picture->glowRect();
        for (int32_t y = 0; y < c.height; ++y) {
            seen.composition.insert(seen.composition.end(), c.rows[y], c.rows[y] + c.width * 3);
            for (int32_t x = 0; x < c.width; ++x)
                if (!pointInRect(x, y, {glow.Left, glow.Top, glow.Right - 1, glow.Bottom - 1}) &&
                    std::memcmp(window->row(y) + x * 3, c.rows[y] + x * 3, 3) != 0)
                    seen.windowShowsIt = false;
        }
        finish();
        return seen;
    };
    const Start drawnByTheSplash = startAndLook(false);
    const Start drawnAhead = startAndLook(true);
    ASSERT_EQ(drawnByTheSplash.composition.size(), size_t(540) * 270 * 3);
    EXPECT_TRUE(drawnByTheSplash.windowShowsIt);
    EXPECT_TRUE(drawnAhead.windowShowsIt);
    EXPECT_TRUE(drawnAhead.composition == drawnByTheSplash.composition);
}

TEST_F(AppTest, ClosingTheWindowEndsTheLoopAndSavesTheOptions)
{
    start();
    program->createForms();
    headless::postKeyDown(running, plat::vk::F1);
    headless::postClose(running + 50, Fmain);
    program->run();
    EXPECT_TRUE(Fmain->closing);
    EXPECT_FALSE(program->synth.quitRequested());
    finish();
    EXPECT_EQ(headless::openDeviceCount(), 0);
    EXPECT_NE(optionsFile().find("showKeyAssignment=true\r\n"), std::string::npos);
}

TEST_F(AppTest, MinimiseBarMinimisesAndTheRequestClearsOnceInactive)
{
    start();
    program->createForms();
    headless::postMouseDown(running, Fmain, plat::MouseButton::Left, 941, 29, plat::ssLeft);
    headless::postMouseUp(running + 5, Fmain, plat::MouseButton::Left, 941, 29);
    bool minimisedThen = false, requestThen = true;
    headless::postCall(running + 200, [&] {
        minimisedThen = headless::minimised();
        requestThen = program->synth.minimiseRequest;
    });
    headless::postApplicationActive(running + 300, true);
    headless::postKeyDown(running + 310, vkEscape);
    program->run();
    EXPECT_TRUE(minimisedThen);
    EXPECT_FALSE(requestThen);
}

TEST_F(AppTest, InactiveApplicationReleasesHeldKeysThenWaitsForInput)
{
    start();
    program->createForms();
    headless::postKeyDown(running, 'R');
    headless::postApplicationActive(running + 100, false);
    headless::postMouseMove(running + 400, Fmain, 10, 10);
    std::vector<uint32_t> pumps;
    headless::setPumpHook([&] { pumps.push_back(headless::now()); });
    headless::postCall(running + 1000, [&] { program->synth.quitRequest = true; });
    program->run();
    const int64_t off = timeOf(noteOff(60));
    // The focus debounce (50 ms), then the inactive turn's 20 ms pause.
    EXPECT_GE(off, int64_t(running + 150));
    EXPECT_LE(off, int64_t(running + 180));
    // With nothing left to let go of, the inactive loop turns only for input,
    // and each such turn still begins with the engine's 20 ms pause.
    std::vector<uint32_t> idle;
    for (uint32_t t : pumps)
        if (t >= running + 200 && t < running + 1000)
            idle.push_back(t - running);
    EXPECT_EQ(idle, std::vector<uint32_t>{420});
    headless::setPumpHook(nullptr);
}

TEST_F(AppTest, NoDeviceAtAllRunsAndEndsQuietly)
{
    headless::setOpenFails(-1, true);
    start();
    headless::postKeyDown(running, 'A');
    headless::postKeyUp(running + 50, 'A');
    headless::postKeyDown(running + 100, vkEscape);
    program->run();
    finish();
    EXPECT_TRUE(sent().empty());
    EXPECT_NE(optionsFile().find("midiDevice=-1\r\n"), std::string::npos);
}

// A failure that escapes the main loop is shown and written, not swallowed;
// the program then ends as after a close, so the options are still saved.
TEST_F(AppTest, AFailureInTheMainLoopIsShownAndTheOptionsAreStillSaved)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* message;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("the style table is damaged"); },
         "the style table is damaged"},
        {"anything else", [] { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset();
        headless::setProgramFolder(folder.string());
        std::filesystem::remove(folder / "options.cfg");
        start();
        headless::postKeyDown(running, plat::vk::F1); // shown key labels are kept
        headless::postCall(running + 50, c.fail);
        testing::internal::CaptureStderr();
        runShowingFailures([this] { program->run(); });
        const std::string printed = testing::internal::GetCapturedStderr();

        ASSERT_EQ(headless::errorMessages().size(), 1u);
        EXPECT_EQ(headless::errorMessages()[0].title, "Kelvara Virtual Piano Keyboard");
        EXPECT_EQ(headless::errorMessages()[0].text, c.message);
        EXPECT_EQ(printed, std::string("Kelvara Virtual Piano Keyboard: ") + c.message + "\n");
        finish();
        EXPECT_EQ(optionsFile(), "<Kelvara Options>\r\nmidiDevice=-1\r\nshowKeyAssignment=true\r\n"
                                 "whiteModel=true\r\n</Kelvara Options>\r\n");
    }
}

TEST_F(AppTest, ANormalEndShowsNoMessage)
{
    start();
    headless::postKeyDown(running, vkEscape);
    testing::internal::CaptureStderr();
    runShowingFailures([this] { program->run(); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(headless::errorMessages().empty());
}

// The drawn controls' shared state lives as long as its program: a second
// program in the same process starts from the default colours with nothing
// drawing and no fader held, whatever the first one left behind (here: the
// dark panel's colours and a fader held down when it ended).
TEST_F(AppTest, ASecondProgramStartsFromTheDefaultControlState)
{
    writeOptions("Kelvara Options\r\nwhiteModel=false\r\n");
    MidiSynth& first = layOut();
    const TRect fader = program->controls.faders.at(0).rect;
    first.mouseDown(fader.Right, (fader.Top + fader.Bottom) / 2, 1);
    ASSERT_NE(activeFader(), nullptr);
    ASSERT_NE(controlContext().accentColour, ControlContext{}.accentColour);
    finish();

    start();
    const ControlContext fresh;
    const ControlContext& now = controlContext();
    EXPECT_EQ(now.drawingEnabled, 0);
    EXPECT_EQ(now.targetImage, nullptr);
    EXPECT_EQ(now.windowCanvas, nullptr);
    EXPECT_EQ(now.faceColour, fresh.faceColour);
    EXPECT_EQ(now.textColour, fresh.textColour);
    EXPECT_EQ(now.ledColour, fresh.ledColour);
    EXPECT_EQ(now.accentColour, fresh.accentColour);
    EXPECT_EQ(activeFader(), nullptr);
    // Its own layout takes the context over as before.
    layOut();
    EXPECT_EQ(controlContext().targetImage, &program->synth.picture);
    EXPECT_NE(controlContext().accentColour, fresh.accentColour);
}
