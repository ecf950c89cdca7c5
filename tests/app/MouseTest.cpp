// Mouse playing and the panel's buttons: gliding, the right-button hold,
// black keys over white ones, the Sustain button and Volume fader, the
// transpose buttons, the close cross, the minimise bar, the web address and
// the window drag.
#include "AppFixture.h"

#include "gfx/ScControls.h"
#include "windows/PageLinks.h"

using namespace apptest;

namespace {

class MouseTest : public AppTest {
  protected:
    void SetUp() override
    {
        AppTest::SetUp();
        synth = &layOut();
    }

    // A point on the lower part of white key k (below the black keys).
    TPoint whiteKey(int32_t k) const
    {
        const TRect r = synth->keyboard.keyRect(k);
        return {synth->keyboardX + r.Left + 5, synth->keyboardY + 120};
    }

    void press(TPoint p, int32_t button) { synth->mouseDown(p.X, p.Y, button); }
    void move(TPoint p, bool left, bool right = false) { synth->mouseMove(p.X, p.Y, left, right); }
    void release(TPoint p, int32_t button, bool leftHeld = false) { synth->mouseUp(p.X, p.Y, button, leftHeld); }

    MidiSynth* synth = nullptr;
};

} // namespace

TEST_F(MouseTest, LeftButtonPlaysAndGlidesFromKeyToKey)
{
    press(whiteKey(0), 1);
    move(whiteKey(2), true);
    move(whiteKey(4), true);
    move({whiteKey(4).X + 1, whiteKey(4).Y}, true); // same key: nothing new
    release(whiteKey(4), 1);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(24), noteOff(24), noteOn(26), noteOff(26), noteOn(28), noteOff(28)}));
    EXPECT_EQ(synth->mouseKey, -1);
    EXPECT_FALSE(synth->keyboard.isKeyDown(4));
}

TEST_F(MouseTest, GlidingOffTheKeyboardEndsTheNote)
{
    press(whiteKey(12), 1);
    headless::clearMidiLog();
    move({500, 80}, true);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOff(36)}));
    EXPECT_EQ(synth->mouseKey, -1);
}

TEST_F(MouseTest, BlackKeyWinsOverTheWhiteKeyUnderIt)
{
    const TRect black = synth->keyboard.keyRect(1);
    const TRect white = synth->keyboard.keyRect(0);
    // A point inside both the C sharp and the C rectangles.
    const int32_t x = synth->keyboardX + black.Left + 1;
    ASSERT_LE(x, synth->keyboardX + white.Right);
    press({x, synth->keyboardY + 40}, 1);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(25)}));
}

TEST_F(MouseTest, RightButtonHoldsTheNoteAfterTheLeftIsReleased)
{
    press(whiteKey(0), 1);
    press(whiteKey(0), 2);
    release(whiteKey(0), 1, false);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(24)}));
    release(whiteKey(0), 2, false);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(24), noteOff(24)}));
    EXPECT_FALSE(synth->mouseHold);
}

TEST_F(MouseTest, WithTheRightButtonHeldANewLeftClickEndsTheHeldNote)
{
    press(whiteKey(0), 2);
    press(whiteKey(0), 1);
    release(whiteKey(0), 1);
    press(whiteKey(2), 1);
    release(whiteKey(2), 1);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(24), noteOff(24), noteOn(26)}));
    // A move with no button down ends the hold.
    move(whiteKey(2), false, false);
    EXPECT_EQ(sent().back(), noteOff(26));
    EXPECT_FALSE(synth->mouseHold);
}

TEST_F(MouseTest, RightHoldReStrikesTheSameKey)
{
    press(whiteKey(0), 2);
    press(whiteKey(0), 1);
    release(whiteKey(0), 1);
    headless::clearMidiLog();
    const uint32_t before = headless::now();
    press(whiteKey(0), 1);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOff(24), noteOn(24)}));
    EXPECT_GE(headless::now() - before, 30u);
}

TEST_F(MouseTest, SustainButtonTogglesThePedal)
{
    press({380, 105}, 1);
    release({380, 105}, 1);
    EXPECT_TRUE(synth->sustainOn);
    press({380, 105}, 1);
    release({380, 105}, 1);
    EXPECT_EQ(sent(), (std::vector<Msg>{sustain(true), sustain(false)}));
    EXPECT_FALSE(synth->instruments.at(0).sustain);
}

TEST_F(MouseTest, VolumeFaderSetsTheChannelVolume)
{
    const TRect r = program->controls.faders.at(0).rect;
    const int32_t mid = (r.Top + r.Bottom) / 2;
    press({r.Left, mid}, 1);
    release({r.Left, mid}, 1);
    EXPECT_DOUBLE_EQ(synth->instruments.at(0).volume, 0.0);
    press({r.Right, mid}, 1);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xB0, 7, 0}, {0xB0, 7, 127}}));
    // Dragged back half the travel.
    move({r.Right - 55, mid}, true);
    release({r.Right - 55, mid}, 1);
    EXPECT_DOUBLE_EQ(synth->instruments.at(0).volume, 0.5);
    EXPECT_EQ(sent().back(), (Msg{0xB0, 7, 63}));
}

TEST_F(MouseTest, TransposeButtons)
{
    const int32_t expected[5] = {-12, -1, 0, 1, 12};
    for (int32_t i = 0; i < 5; ++i) {
        synth->transposeBy(0);
        synth->transposeBy(5);
        const TRect r = synth->transposeRects[i];
        press({(r.Left + r.Right) / 2, r.Top + 5}, 1);
        release({(r.Left + r.Right) / 2, r.Top + 5}, 1);
        EXPECT_EQ(synth->instruments.at(0).transpose, i == 2 ? 0 : 5 + expected[i]) << "button " << i;
    }
}

// Neighbouring faces share a column, which shows the later button: a click
// there, or on either side of it, applies that one button alone and shows it
// pressed. From +5 each click below must move by exactly one step.
TEST_F(MouseTest, AClickOnASharedColumnAppliesOnlyTheButtonDrawnThere)
{
    struct Click {
        int32_t x;
        int32_t button; // index in "-12", "-", "0", "+", "+12"
        int32_t transpose;
    };
    const Click clicks[] = {
        {684, 0, -7}, {720, 0, -7}, {721, 1, 4}, {722, 1, 4}, {738, 1, 4},  {739, 2, 0},  {740, 2, 0},
        {775, 2, 0},  {776, 3, 6},  {777, 3, 6}, {793, 3, 6}, {794, 4, 17}, {795, 4, 17}, {832, 4, 17},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.x);
        synth->transposeBy(0);
        synth->transposeBy(5);
        press({c.x, 110}, 1);
        EXPECT_EQ(synth->instruments.at(0).transpose, c.transpose);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(program->controls.buttons.at(1 + i).pressed, i == c.button ? 1 : 0) << "button " << i;
        release({c.x, 110}, 1);
    }
}

TEST_F(MouseTest, CloseCrossQuitsAndMinimiseBarAsksToMinimise)
{
    press({959, 29}, 1);
    EXPECT_TRUE(synth->quitRequested());
    EXPECT_FALSE(synth->minimiseRequest);
    press({941, 29}, 1);
    EXPECT_TRUE(synth->minimiseRequest);
    EXPECT_FALSE(synth->draggingWindow);
}

TEST_F(MouseTest, WebAddressOpensTheProgramsPage)
{
    press({synth->siteRect.Left + 2, 29}, 1);
    ASSERT_EQ(headless::shellLog().size(), 1u);
    EXPECT_EQ(headless::shellLog()[0], siteAddress + "/kelvara-virtual-piano-keyboard.html");
    EXPECT_FALSE(synth->draggingWindow);
}

TEST_F(MouseTest, TitleStripDragsTheWindowWithTheSizeAllCursor)
{
    const int32_t x = (synth->siteRect.Right + synth->minimiseRect.Left) / 2;
    move({x, 10}, false);
    EXPECT_EQ(synth->cursorShape(), plat::CursorShape::SizeAll);
    const int32_t left = Fmain->left(), top = Fmain->top();
    headless::setCursorPos(left + x, top + 10);
    press({x, 10}, 1);
    EXPECT_TRUE(synth->draggingWindow);
    headless::setCursorPos(left + x + 30, top + 10 - 7);
    move({x + 30, 3}, true);
    EXPECT_EQ(Fmain->left(), left + 30);
    EXPECT_EQ(Fmain->top(), top - 7);
    release({x + 30, 3}, 1);
    EXPECT_FALSE(synth->draggingWindow);
    EXPECT_TRUE(sent().empty());

    // Over a menu label the hand, over the keys the default pointer.
    move({20, 29}, false);
    EXPECT_EQ(synth->cursorShape(), plat::CursorShape::HandPoint);
    move(whiteKey(3), false);
    EXPECT_EQ(synth->cursorShape(), plat::CursorShape::Arrow);
    // A press below the title strip starts no drag.
    press({500, 80}, 1);
    EXPECT_FALSE(synth->draggingWindow);
}
