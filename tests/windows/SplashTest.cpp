// The splash window: timed and persistent modes, the pointer on the web
// address, what closes it, the glow's strength over its cycle, and that only
// the glow's rectangle is redrawn between frames.
#include "WindowsFixture.h"
#include "gfx/Blit.h"
#include "gfx/Colour.h"
#include "gfx/Geometry.h"
#include "platform/Keys.h"
#include "windows/PageLinks.h"
#include "windows/SplashPictures.h"

#include <algorithm>

namespace {

using SplashTest = WindowsTest;
using plat::MouseButton;

// The 540 by 270 splash is centred at 690, 405. Adding these turns a point of the splash into the
// screen position that setCursorPos takes.
constexpr int32_t splashLeft = (1920 - 540) / 2;
constexpr int32_t splashTop = (1080 - 270) / 2;
// The middle of the glow, where its picture is full white.
constexpr int32_t glowX = 270, glowY = 235;

// What the glow adds at its middle: the tint, channel by channel, limited.
TColor glowed(TColor under, TColor tint)
{
    // Each channel is limited on its own, so that a sum such as 250 + 18 becomes 255 and does not
    // carry into its neighbour.
    int32_t r0, g0, b0, r1, g1, b1;
    splitColour(under, r0, g0, b0);
    splitColour(tint, r1, g1, b1);
    return packColour(std::min(255, r0 + r1), std::min(255, g0 + g1), std::min(255, b0 + b1));
}

TEST_F(SplashTest, TimedModeClosesTwoSecondsAfterItAppeared)
{
    // Puts the pointer well away from the splash, since resting on the address would hold it open.
    headless::setCursorPos(10, 10);
    FfreeAppsSplashScreen->showSplash(false);
    EXPECT_GE(headless::now(), 2000u);
    EXPECT_LE(headless::now(), 2010u);
    EXPECT_FALSE(FfreeAppsSplashScreen->visible());
    EXPECT_TRUE(polls.empty()) << "the splash loop does not poll the engine";
}

TEST_F(SplashTest, TimedModeStaysWhileThePointerRestsOnTheAddress)
{
    // The point 270, 230 of the splash lies in the address rectangle. The pointer is there before
    // the window appears, so no move event announces it.
    headless::setCursorPos(splashLeft + 270, splashTop + 230);
    bool hoverSeen = false;
    headless::postCall(1000, [&] { hoverSeen = FfreeAppsSplashScreen->linkHover; });
    headless::postCall(3000, [] { headless::setCursorPos(splashLeft + 270, splashTop + 100); });
    FfreeAppsSplashScreen->showSplash(false);
    EXPECT_TRUE(hoverSeen);
    // The pointer leaves at 3000 ms and the two seconds start again from there; counting from the
    // appearance alone would have closed the window at once.
    EXPECT_GE(headless::now(), 5000u);
    EXPECT_LE(headless::now(), 5015u);
}

// Each event comes after ten seconds, far beyond the two of the timed mode, so closing on time
// proves both that the splash stayed and that the event ended it.
TEST_F(SplashTest, PersistentModeStaysUntilAClickAKeyOrAnotherWindow)
{
    struct Case {
        const char* what;
        std::function<void(uint32_t)> post;
    };
    const Case cases[] = {
        {"click", [](uint32_t at) { headless::postMouseDown(at, FfreeAppsSplashScreen, MouseButton::Left, 40, 40); }},
        {"right click",
         [](uint32_t at) { headless::postMouseDown(at, FfreeAppsSplashScreen, MouseButton::Right, 500, 20); }},
        {"key", [](uint32_t at) { headless::postKeyDown(at, 'X'); }},
        {"other window", [](uint32_t at) { headless::postApplicationActive(at, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with the application active; the last one takes that away.
        headless::setApplicationActive(true);
        headless::setCursorPos(10, 10);
        const uint32_t now = headless::now();
        c.post(now + 10000);
        FfreeAppsSplashScreen->showSplash(true);
        EXPECT_GE(headless::now() - now, 10000u);
        EXPECT_LE(headless::now() - now, 10005u);
    }
    // Both clicks were aimed outside the address, so none of the cases may have opened a page.
    EXPECT_TRUE(headless::shellLog().empty());
}

TEST_F(SplashTest, ClickOnTheAddressOpensTheWebPage)
{
    pageName = "kelvara-virtual-piano-keyboard.html";
    // 200, 250 lies inside the address rectangle {170, 206, 370, 265}. In persistent mode
    // showSplash returns because of the click, as nothing else is posted to close it.
    headless::postMouseMove(100, FfreeAppsSplashScreen, 200, 250);
    headless::postMouseDown(150, FfreeAppsSplashScreen, MouseButton::Left, 200, 250);
    FfreeAppsSplashScreen->showSplash(true);
    ASSERT_EQ(headless::shellLog().size(), 1u);
    EXPECT_EQ(headless::shellLog()[0], siteAddress + "/kelvara-virtual-piano-keyboard.html");
    EXPECT_EQ(FfreeAppsSplashScreen->picture->linkRect, (TRect{170, 206, 370, 265}));
    pageName = "index.html";
}

TEST_F(SplashTest, GlowPulsesFromOneTenthToSixTenthsOverTwoSeconds)
{
    struct Sample {
        uint32_t at;
        TColor tint;
    };
    // (183, 234, 255) scaled by 0.35 - 0.25 cos(pi t / 1000).
    const Sample samples[] = {
        {2000, scaleColour(packColour(183, 234, 255), 0.1f)},
        {2500, scaleColour(packColour(183, 234, 255), 0.35f)},
        {3000, scaleColour(packColour(183, 234, 255), 0.6f)},
        {4000, scaleColour(packColour(183, 234, 255), 0.1f)},
    };
    headless::setCursorPos(10, 10);
    // Sized in full before anything is posted, as the calls write by index and hold references to
    // the vectors.
    std::vector<TColor> shown(std::size(samples), -1);
    std::vector<TColor> under(std::size(samples), -1);
    // i is captured by value, because the calls run inside showSplash, long after this loop has
    // ended.
    for (size_t i = 0; i < std::size(samples); ++i)
        headless::postCall(samples[i].at, [&, i] {
            // The display holds the picture with the glow, the composition the picture without it.
            // Taking both at the same moment lets the glow be checked on whatever lies beneath.
            shown[i] = picturePixel(FfreeAppsSplashScreen->picture->splashDisplay, glowX, glowY);
            under[i] = picturePixel(FfreeAppsSplashScreen->picture->splashComposition, glowX, glowY);
        });
    headless::postKeyDown(4100, plat::vk::Escape);
    FfreeAppsSplashScreen->showSplash(true);
    for (size_t i = 0; i < std::size(samples); ++i) {
        SCOPED_TRACE(samples[i].at);
        EXPECT_EQ(shown[i], glowed(under[i], samples[i].tint));
    }
    // Fractions are dropped: a tenth of 183, 234 and 255 is 18.3, 23.4 and 25.5, and blue comes
    // out as 25.
    EXPECT_EQ(samples[0].tint, packColour(18, 23, 25));
    EXPECT_EQ(samples[2].tint, packColour(109, 140, 153));
}

TEST_F(SplashTest, PointerOnTheAddressGivesASteadyWarmGlow)
{
    headless::setCursorPos(splashLeft + 300, splashTop + 250);
    std::vector<TColor> shown, under;
    // A pulsing glow would have the strengths 0.35, 0.6 and 0.35 at these times, so three equal
    // results rule it out.
    for (uint32_t at : {500u, 1000u, 1500u})
        headless::postCall(at, [&] {
            shown.push_back(picturePixel(FfreeAppsSplashScreen->picture->splashDisplay, glowX, glowY));
            under.push_back(picturePixel(FfreeAppsSplashScreen->picture->splashComposition, glowX, glowY));
        });
    headless::postCall(1550, [] { saveWindowPicture(*FfreeAppsSplashScreen, "splash-about-hover.png"); });
    headless::postKeyDown(1600, plat::vk::Escape);
    FfreeAppsSplashScreen->showSplash(true);
    // Makes sure that all three calls ran, since the loop below would pass on an empty vector.
    ASSERT_EQ(shown.size(), 3u);
    const TColor warm = scaleColour(packColour(255, 234, 183), 0.9f);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], glowed(under[i], warm));
}

TEST_F(SplashTest, OnlyTheGlowRectangleChangesBetweenFrames)
{
    headless::setCursorPos(10, 10);
    std::vector<TRect> presented;
    bool restMatches = false;
    // Takes away what was presented up to 100 ms, the first full painting included, so that the
    // list read at 400 ms holds the later frames alone.
    headless::postCall(100, [] { headless::takePresented(FfreeAppsSplashScreen); });
    headless::postCall(400, [&] {
        presented = headless::takePresented(FfreeAppsSplashScreen);
        // Outside the glow the window shows the composition itself.
        restMatches = true;
        const TRect g = FfreeAppsSplashScreen->picture->glowRect();
        // Every third pixel in both directions is compared, which keeps the call short. Points
        // within the glow are left out, as they differ from the composition.
        for (int32_t y = 0; y < 270; y += 3)
            for (int32_t x = 0; x < 540; x += 3)
                if (!(x >= g.Left && x < g.Right && y >= g.Top && y < g.Bottom))
                    restMatches =
                        restMatches && formPixel(*FfreeAppsSplashScreen, x, y) ==
                                           picturePixel(FfreeAppsSplashScreen->picture->splashComposition, x, y);
    });
    headless::postKeyDown(500, plat::vk::Escape);
    FfreeAppsSplashScreen->showSplash(true);

    const TRect g = FfreeAppsSplashScreen->picture->glowRect();
    EXPECT_EQ(g, (TRect{170, 225, 370, 245}));
    // With no frames at all the loop below would have nothing to fail on.
    ASSERT_FALSE(presented.empty());
    for (const TRect& r : presented) {
        EXPECT_GE(r.Left, g.Left);
        EXPECT_GE(r.Top, g.Top);
        EXPECT_LE(r.Right, g.Right);
        EXPECT_LE(r.Bottom, g.Bottom);
    }
    EXPECT_TRUE(restMatches);
}

// The splash's picture is composed on a thread of its own while the window is
// made and shown, and showing it takes the focus from the main window, which
// redraws itself meanwhile: text in sizes it has not written yet (the glyph
// cache grows) and round shapes. Many showings, before the main window
// exists and as the about window; every picture on both sides comes out as
// when drawn alone.
TEST_F(SplashTest, PictureComposedBesideTheMainWindowsDrawingComesOutWhole)
{
    constexpr int32_t showings = 16;
    // What is drawn depends on i and nothing else, so the same number can be drawn again later for
    // comparison. Over both cases i runs from 0 to 31: heights 8 to 23, first plain and then bold,
    // so each showing brings a new size or weight.
    auto drawMain = [](Limage& into, int32_t i) {
        into.fill(0);
        Canvas& c = into.canvas();
        c.setFontName("Tahoma");
        c.setFontHeight(-(8 + i % 16));
        c.setFontBold(i % 32 >= 16);
        c.setFontColour(0x00FFFFFF);
        c.setTextTransparent(true);
        c.textOut(2, 2, "Piano Output Sustain 0123456789");
        Limage small;
        if (paintSplashPicture(1 + i % splashPictureCount, small))
            blitKeyed(small, into, 0, 0, -1);
    };
    const std::pair<const char*, bool> cases[] = {{"before the main window", false}, {"about window", true}};
    int32_t done = 0;
    for (const auto& [name, mainExists] : cases) {
        SCOPED_TRACE(name);
        // The fixture's window exists in both cases and loses the focus in both; what changes is
        // whether the host knows of a main window.
        host.main = mainExists ? main.get() : nullptr;
        std::vector<Limage> drawn(showings);
        int32_t deactivations = 0;
        bool composedWhole = true;
        // The reference picture, made before the first showing of the case while the main window
        // is not drawing.
        std::unique_ptr<SplashPicture> alone = drawSplashPictureAhead(plat::appTitle());
        for (int32_t i = 0; i < showings; ++i) {
            // Runs when the splash takes the focus, which is the moment its picture may still be
            // in the making on the other thread.
            main->onDeactivate = [&, i] {
                ++deactivations;
                if (drawn[i].create(320, 110))
                    drawMain(drawn[i], done + i);
            };
            // Shows the splash without waiting for it to close, so the loop can compare the
            // picture and close the window itself.
            FfreeAppsSplashScreen->beginSplash(false);
            composedWhole = composedWhole &&
                            samePixels(FfreeAppsSplashScreen->picture->splashComposition, alone->splashComposition);
            FfreeAppsSplashScreen->close();
            // The main window needs the focus back, or the next showing would not take it away and
            // onDeactivate would not run.
            ASSERT_TRUE(main->active());
        }
        // The handler holds references to drawn and deactivations, which end with this case, so it
        // has to go before they do.
        main->onDeactivate = nullptr;
        EXPECT_EQ(deactivations, showings) << "the main window drew during every showing";
        EXPECT_TRUE(composedWhole);
        for (int32_t i = 0; i < showings; ++i) {
            Limage again;
            ASSERT_TRUE(again.create(320, 110));
            // Drawn once more with no splash in the making, using the same number as before, so
            // any difference comes from the two sides having disturbed each other.
            drawMain(again, done + i);
            EXPECT_TRUE(samePixels(drawn[i], again)) << "main window's drawing " << i;
        }
        // Moves the second case on to the bold sizes, which the glyph cache has not yet seen from
        // this test.
        done += showings;
    }
}

} // namespace
