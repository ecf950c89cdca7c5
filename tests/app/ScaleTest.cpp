// The program at 2x and 3x: what reaches the screen is the 1x picture with
// every pixel repeated s x s, a key press presents only its key's rectangle,
// mouse positions in screen pixels reach the engine at their 1x positions,
// and the windows land where they land at 1x, scaled.
#include "AppFixture.h"

#include "platform/Application.h"
#include "windows/Wselector.h"

#include <cstdio>
#include <cstring>

using namespace apptest;

namespace {

// A copy of what the screen shows of a window.
struct Shot {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // three bytes a pixel, rows top-down, no padding

    static Shot of(const PixelSurface& s)
    {
        Shot shot{s.width, s.height, {}};
        for (int32_t y = 0; y < s.height; ++y)
            shot.rgb.insert(shot.rgb.end(), s.row(y), s.row(y) + s.width * 3);
        return shot;
    }
    const uint8_t* at(int32_t x, int32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Where two shots differ: the first screen pixel whose colour is not that
// of the 1x pixel it stands for; "" when none.
std::string differenceFromEnlarged(const Shot& screen, const Shot& oneX, int32_t s)
{
    if (screen.width != oneX.width * s || screen.height != oneX.height * s)
        return "size " + std::to_string(screen.width) + " x " + std::to_string(screen.height);
    for (int32_t y = 0; y < screen.height; ++y)
        for (int32_t x = 0; x < screen.width; ++x)
            if (std::memcmp(screen.at(x, y), oneX.at(x / s, y / s), 3) != 0)
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

class ScaleTest : public AppTest, public ::testing::WithParamInterface<int32_t> {
  protected:
    // The program laid out and presented at scale s on a screen that fits it.
    MidiSynth& runAt(int32_t s)
    {
        program.reset();
        headless::reset();
        headless::setProgramFolder(folder.string());
        headless::setScale(s);
        headless::setScreenSize(1920 * s, 1080 * s);
        MidiSynth& synth = layOut();
        plat::processMessages();
        headless::takePresented(Fmain);
        return synth;
    }

    // A mouse press and release at a client position of a form, delivered
    // as the system would: in screen pixels, at the far corner of the
    // client pixel's block.
    void clickAt(plat::Form* form, TPoint client, int32_t s)
    {
        const uint32_t t = headless::now();
        const int32_t x = client.X * s + s - 1, y = client.Y * s + s - 1;
        headless::postMouseDown(t, form, plat::MouseButton::Left, x, y, plat::ssLeft);
        headless::postMouseUp(t + 20, form, plat::MouseButton::Left, x, y);
        plat::processMessages();
        headless::advance(20);
        plat::processMessages();
    }
};

} // namespace

TEST_P(ScaleTest, ScreenShowsTheOneXPictureWithEveryPixelRepeated)
{
    const int32_t s = GetParam();
    runAt(1);
    const Shot oneX = Shot::of(headless::screenPicture(Fmain));
    ASSERT_EQ(oneX.width, 980);
    ASSERT_EQ(oneX.height, 290);

    runAt(s);
    EXPECT_EQ(Fmain->clientWidth(), 980);
    EXPECT_EQ(Fmain->width(), 980 * s);
    EXPECT_EQ(Fmain->height(), 290 * s);
    // Centred on the screen as at 1x, scaled.
    EXPECT_EQ(Fmain->left(), (1920 * s - 980 * s) / 2);
    EXPECT_EQ(Fmain->top(), (1080 * s - 290 * s) / 2);
    EXPECT_EQ(differenceFromEnlarged(Shot::of(headless::screenPicture(Fmain)), oneX, s), "");
}

TEST_P(ScaleTest, AKeyPressPresentsItsKeysRectanglesScaledAndNothingElse)
{
    const int32_t s = GetParam();
    auto pressR = [](MidiSynth& synth) {
        synth.keyDown('R');
        plat::processMessages();
        return headless::takePresented(Fmain);
    };
    const std::vector<TRect> oneX = pressR(runAt(1));
    const Shot oneXShot = Shot::of(headless::screenPicture(Fmain));
    ASSERT_FALSE(oneX.empty());
    for (const TRect& r : oneX)
        EXPECT_LT((r.Right - r.Left) * (r.Bottom - r.Top), 980 * 290 / 20) << "not a key's rectangle";

    const std::vector<TRect> scaled = pressR(runAt(s));
    ASSERT_EQ(scaled.size(), oneX.size());
    for (size_t i = 0; i < oneX.size(); ++i) {
        const TRect& r = oneX[i];
        EXPECT_EQ(scaled[i], (TRect{r.Left * s, r.Top * s, r.Right * s, r.Bottom * s})) << "rectangle " << i;
    }
    EXPECT_EQ(differenceFromEnlarged(Shot::of(headless::screenPicture(Fmain)), oneXShot, s), "");
}

namespace {

// A click at a point of the main window's picture, and what it must do.
struct ClickCase {
    const char* name;
    std::function<TPoint(const MidiSynth&)> where;
    std::function<void(MidiSynth&)> check;
};

TPoint keyPoint(const MidiSynth& synth, int32_t key, int32_t y)
{
    const TRect r = synth.keyboard.keyRect(key);
    return {synth.keyboardX + r.Left + 2, synth.keyboardY + y};
}

const ClickCase clickCases[] = {
    {"WhiteKey", [](const MidiSynth& m) { return keyPoint(m, 12, 120); },
     [](MidiSynth&) {
         EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(36), noteOff(36)}));
     }},
    // Over C sharp, inside the C's rectangle too: the black key wins.
    {"BlackKeyOverAWhiteKey", [](const MidiSynth& m) { return keyPoint(m, 1, 40); },
     [](MidiSynth&) {
         EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(25), noteOff(25)}));
     }},
    // The last pixel of the white key just left of the black key D sharp.
    {"WhiteKeyBesideABlackKey",
     [](const MidiSynth& m) {
         const TRect r = m.keyboard.keyRect(2);
         return TPoint{m.keyboardX + r.Left + 1, m.keyboardY + 120};
     },
     [](MidiSynth&) {
         EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(26), noteOff(26)}));
     }},
    {"TransposeButton",
     [](const MidiSynth& m) {
         const TRect r = m.transposeRects[3];
         return TPoint{(r.Left + r.Right) / 2, r.Top + 5};
     },
     [](MidiSynth& m) { EXPECT_EQ(m.instruments.at(0).transpose, 1); }},
    {"CloseCross",
     [](const MidiSynth&) {
         return TPoint{959, 29};
     },
     [](MidiSynth& m) { EXPECT_TRUE(m.quitRequested()); }},
};

} // namespace

TEST_P(ScaleTest, ClicksInScreenPixelsReachTheEngineAtTheirOneXPositions)
{
    const int32_t s = GetParam();
    for (const ClickCase& c : clickCases) {
        SCOPED_TRACE(c.name);
        MidiSynth& synth = runAt(s);
        headless::clearMidiLog();
        clickAt(Fmain, c.where(synth), s);
        c.check(synth);
    }
}

TEST_P(ScaleTest, GridOpensAtItsAnchorAndACellClickChoosesItsProgram)
{
    const int32_t s = GetParam();
    MidiSynth& synth = runAt(s);
    // The instrument display; the grid opens on the press.
    const uint32_t t = headless::now();
    headless::postMouseDown(t, Fmain, plat::MouseButton::Left, 100 * s, 90 * s, plat::ssLeft);
    plat::processMessages();
    ASSERT_TRUE(Fselector->visible());
    headless::postMouseUp(t + 10, Fmain, plat::MouseButton::Left, 100 * s, 90 * s);
    headless::advance(10);
    plat::processMessages();
    ASSERT_TRUE(Fselector->visible());
    EXPECT_EQ(Fselector->width(), Fselector->clientWidth() * s);
    EXPECT_EQ(Fselector->top(), Fmain->top() + (119 + 3) * s);
    EXPECT_EQ(Fselector->left(), Fmain->left() + (490 - Fselector->clientWidth() / 2) * s);

    // Program 40: column 2, row 8.
    headless::clearMidiLog();
    clickAt(Fselector, {2 * Fselector->columnWidth + 10, 8 * 16 + 8}, s);
    EXPECT_FALSE(Fselector->visible());
    EXPECT_EQ(synth.instruments.at(0).program, 40);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xC0, 40, 0}}));
}

TEST_P(ScaleTest, MenuOpensUnderItsLabelScaled)
{
    const int32_t s = GetParam();
    MidiSynth& synth = runAt(s);
    const TRect label = synth.labelRects.at(1);
    TPoint at;
    bool shown = false;
    int32_t menuWidth = 0, menuClientWidth = 0;
    const uint32_t t = headless::now();
    headless::postCall(t + 5, [&] {
        shown = Fselector->visible();
        at = {Fselector->left(), Fselector->top()};
        menuWidth = Fselector->width();
        menuClientWidth = Fselector->clientWidth();
    });
    headless::postKeyDown(t + 10, 'A'); // a key closes the menu
    const TPoint p{(label.Left + label.Right) / 2, (label.Top + label.Bottom) / 2};
    headless::postMouseDown(t, Fmain, plat::MouseButton::Left, p.X * s, p.Y * s, plat::ssLeft);
    plat::processMessages();
    ASSERT_TRUE(shown);
    EXPECT_EQ(at.X, Fmain->left() + (label.Left + 6) * s);
    EXPECT_EQ(at.Y, Fmain->top() + (label.Top + 21) * s);
    EXPECT_EQ(menuWidth, menuClientWidth * s);
}

TEST_P(ScaleTest, TitleStripDragFollowsThePointerPixelForPixel)
{
    const int32_t s = GetParam();
    MidiSynth& synth = runAt(s);
    const int32_t x = (synth.siteRect.Right + synth.minimiseRect.Left) / 2;
    const int32_t left = Fmain->left(), top = Fmain->top();
    const uint32_t t = headless::now();
    headless::postMouseDown(t, Fmain, plat::MouseButton::Left, x * s, 10 * s, plat::ssLeft);
    // 31 and 7 screen pixels: not a whole number of picture pixels at 2x or 3x.
    headless::postMouseMove(t + 10, Fmain, x * s + 31, 10 * s - 7, plat::ssLeft);
    plat::processMessages();
    headless::advance(10);
    plat::processMessages();
    EXPECT_TRUE(synth.draggingWindow);
    EXPECT_EQ(Fmain->left(), left + 31);
    EXPECT_EQ(Fmain->top(), top - 7);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleTest, ::testing::Values(2, 3), [](const auto& info) {
    char name[8];
    std::snprintf(name, sizeof name, "x%d", static_cast<int>(info.param));
    return std::string(name);
});
