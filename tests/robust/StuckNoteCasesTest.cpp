// The stuck notes the random session found, each as the shortest sequence
// that showed it: a release that never reached the engine while another
// window had the input, and a mouse hold that outlived both buttons.
#include "app/AppFixture.h"
#include "platform/Keys.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/Wselector.h"

#include <set>

using namespace apptest;

namespace {

constexpr uint16_t vkEscape = plat::vk::Escape;
constexpr int32_t itemHotKeys = 2;
constexpr int32_t itemAbout = 4;

// The pitches the device sounds now, as its log tells it.
std::set<int32_t> soundingPitches()
{
    std::set<int32_t> on;
    for (const headless::MidiRecord& r : headless::midiLog()) {
        if (r.op == headless::MidiOp::Reset || r.op == headless::MidiOp::Close)
            on.clear();
        else if (r.op == headless::MidiOp::Short && r.status() == 0x90 && r.data2() != 0)
            on.insert(r.data1());
        else if (r.op == headless::MidiOp::Short && r.status() == 0x90)
            on.erase(r.data1());
    }
    return on;
}

class StuckNoteCase : public AppTest {
  protected:
    void SetUp() override
    {
        AppTest::SetUp();
        synth = &layOut();
    }

    TPoint whiteKey(int32_t k) const
    {
        const TRect r = synth->keyboard.keyRect(k);
        return {synth->keyboardX + r.Left + 5, synth->keyboardY + 120};
    }

    TPoint pianoLabel() const
    {
        const TRect r = synth->labelRects.at(0);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    // A click on item `item` of the open menu, at time t.
    static void clickMenuItem(uint32_t t, int32_t item, plat::MouseButton button = plat::MouseButton::Left)
    {
        headless::postMouseDown(t, Fselector, button, 20, item * 20 + 12);
    }

    MidiSynth* synth = nullptr;
};

} // namespace

TEST_F(StuckNoteCase, KeyLetGoWhileTheHotKeyDialogIsUpEndsItsNote)
{
    synth->keyDown('A');
    const uint32_t t = headless::now();
    bool dialogUp = false;
    clickMenuItem(t + 10, itemHotKeys);
    headless::postCall(t + 20, [&] { dialogUp = Fdialog->visible(); });
    headless::postKeyUp(t + 30, 'A'); // the dialog has the keyboard
    headless::postKeyDown(t + 40, vkEscape);
    synth->mouseDown(pianoLabel().X, pianoLabel().Y, 1);

    ASSERT_TRUE(dialogUp);
    EXPECT_FALSE(Fdialog->visible());
    EXPECT_EQ(soundingPitches(), std::set<int32_t>{});
    EXPECT_FALSE(synth->keysDown['A']);
}

TEST_F(StuckNoteCase, MouseNoteLetGoWhileTheHotKeyDialogIsUpEnds)
{
    // Left on a key, the menu opened with the right button, "Hot Keys..."
    // chosen with the middle one; both held buttons come up on the main
    // window while the dialog is shown.
    synth->mouseDown(whiteKey(0).X, whiteKey(0).Y, 1);
    const uint32_t t = headless::now();
    clickMenuItem(t + 10, itemHotKeys, plat::MouseButton::Middle);
    headless::postMouseUp(t + 30, Fmain, plat::MouseButton::Left, whiteKey(0).X, whiteKey(0).Y, plat::ssRight);
    headless::postMouseUp(t + 35, Fmain, plat::MouseButton::Right, whiteKey(0).X, whiteKey(0).Y);
    headless::postKeyDown(t + 40, vkEscape);
    synth->mouseDown(pianoLabel().X, pianoLabel().Y, 2);

    EXPECT_FALSE(Fdialog->visible());
    EXPECT_EQ(soundingPitches(), std::set<int32_t>{});
    EXPECT_FALSE(synth->mouseHold);
}

TEST_F(StuckNoteCase, KeyLetGoWhileTheAboutWindowIsUpEndsItsNote)
{
    synth->keyDown('A');
    const uint32_t t = headless::now();
    bool aboutUp = false;
    clickMenuItem(t + 10, itemAbout);
    headless::postCall(t + 20, [&] { aboutUp = FfreeAppsSplashScreen->visible(); });
    headless::postKeyUp(t + 30, 'A'); // the about window has the keyboard
    headless::postMouseDown(t + 40, FfreeAppsSplashScreen, plat::MouseButton::Left, 5, 5);
    synth->mouseDown(pianoLabel().X, pianoLabel().Y, 1);

    ASSERT_TRUE(aboutUp);
    EXPECT_FALSE(FfreeAppsSplashScreen->visible());
    EXPECT_EQ(soundingPitches(), std::set<int32_t>{});
}

TEST_F(StuckNoteCase, RightLetGoBeforeTheLeftLeavesTheNoteToTheLeft)
{
    const TPoint k = whiteKey(0);
    synth->mouseDown(k.X, k.Y, 1);
    synth->mouseDown(k.X, k.Y, 2);
    synth->mouseUp(k.X, k.Y, 2, true);
    EXPECT_EQ(soundingPitches(), std::set<int32_t>{24}); // the left still holds it
    synth->mouseUp(k.X, k.Y, 1, false);
    EXPECT_EQ(soundingPitches(), std::set<int32_t>{});
    EXPECT_FALSE(synth->mouseHold);
}

TEST_F(StuckNoteCase, PressIssuedAgainAfterAMenuTakesNoHold)
{
    // The right button opens the menu and comes up; a left click on the
    // keyboard closes the menu, and the press issued again for it carries
    // the right button's code.
    const uint32_t t = headless::now();
    headless::postMouseUp(t + 10, Fmain, plat::MouseButton::Right, pianoLabel().X, pianoLabel().Y);
    headless::postMouseDown(t + 20, Fmain, plat::MouseButton::Left, whiteKey(5).X, whiteKey(5).Y, plat::ssLeft);
    synth->mouseDown(pianoLabel().X, pianoLabel().Y, 2);
    synth->mouseUp(whiteKey(5).X, whiteKey(5).Y, 1, false);
    EXPECT_FALSE(synth->mouseHold);

    synth->mouseDown(whiteKey(7).X, whiteKey(7).Y, 1);
    synth->mouseUp(whiteKey(7).X, whiteKey(7).Y, 1, false);
    EXPECT_EQ(soundingPitches(), std::set<int32_t>{});
}
