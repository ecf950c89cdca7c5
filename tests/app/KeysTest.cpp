// Playing with the computer keyboard: the repeat guard, the upper-row
// shifts with the release of held upper keys, the hot keys, and the main
// window's key handlers.
#include "AppFixture.h"

#include "gfx/ScControls.h"
#include "platform/Keys.h"
#include "windows/Wdialog.h"

using namespace apptest;

namespace {

constexpr uint16_t vkF1 = plat::vk::F1, vkF5 = plat::vk::F5, vkF6 = plat::vk::F6, vkF7 = plat::vk::F7,
                   vkPageUp = plat::vk::PageUp, vkPageDown = plat::vk::PageDown;

// The lamp of the Sustain button: columns 13 to 42 of the 56-wide face,
// rows 2 and 3.
TColor sustainLamp()
{
    // The button's face starts at (375, 101), so the sampled pixel is (395, 103): face column 20,
    // row 2.
    return windowPixel(*Fmain, 375 + 20, 101 + 2);
}

} // namespace

TEST_F(AppTest, AHeldWithRepeatsSoundsOnce)
{
    MidiSynth& synth = layOut();
    // Repeated presses without a release stand for the keyboard's auto-repeat. A is key 8, hence
    // note 24 + 8 = 32.
    for (int i = 0; i < 6; ++i)
        synth.keyDown('A');
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(32)}));
    EXPECT_TRUE(synth.keyboard.isKeyDown(8));
    synth.keyUp('A');
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(32), noteOff(32)}));
    EXPECT_FALSE(synth.keyboard.isKeyDown(8));
}

TEST_F(AppTest, UpperRowShiftMovesRByOctaves)
{
    MidiSynth& synth = layOut();
    const struct {
        uint16_t fkey; // 0: no shift key pressed first
        int pitch;
    } cases[] = {{0, 60}, {vkF6, 72}, {vkF7, 84}, {vkF5, 60}};
    // One engine runs through all rows, so each shift replaces the one before: F7 after F6 gives
    // 60 + 24 = 84, not 96. The shift key is released before R is played, which shows that the
    // shift outlasts it.
    for (const auto& c : cases) {
        if (c.fkey) {
            synth.keyDown(c.fkey);
            synth.keyUp(c.fkey);
        }
        headless::clearMidiLog();
        synth.keyDown('R');
        synth.keyUp('R');
        EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(c.pitch), noteOff(c.pitch)})) << "after " << c.fkey;
    }
}

TEST_F(AppTest, ShiftingEndsHeldUpperKeysAtOnceButLowerKeysSoundOn)
{
    MidiSynth& synth = layOut();
    synth.keyDown('Q');
    synth.keyDown('Z');
    headless::clearMidiLog();
    synth.keyDown(vkF6);
    // Q sounded 55 at shift 0. Its entry in keysDown is cleared along with its note, so the later
    // keyUp('Q') finds nothing to end; Z belongs to the lower row, which the shift doesn't move.
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOff(55)}));
    EXPECT_EQ(synth.keyMapShift, 12);
    EXPECT_FALSE(synth.keysDown['Q']);
    EXPECT_TRUE(synth.keysDown['Z']);

    headless::clearMidiLog();
    synth.keyUp('Q');
    EXPECT_TRUE(sent().empty());
    synth.keyUp('Z');
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOff(33)}));
}

TEST_F(AppTest, AtShift24TheLastTwoUpperKeysPlayNothing)
{
    MidiSynth& synth = layOut();
    synth.keyDown(vkF7);
    headless::clearMidiLog();
    // At shift 24 these two codes would reach keys 73 and 74, past the top key 72. The next one
    // down, 219, still fits and sounds 24 + 72 = 96.
    for (uint16_t vk : {uint16_t(187), uint16_t(221)}) {
        synth.keyDown(vk);
        synth.keyUp(vk);
    }
    EXPECT_TRUE(sent().empty());
    synth.keyDown(219); // [ reaches the top key
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(96)}));
    // Keys in neither row play nothing.
    headless::clearMidiLog();
    for (uint16_t vk : {uint16_t('4'), uint16_t('7'), uint16_t('D'), uint16_t('H')})
        synth.keyDown(vk);
    EXPECT_TRUE(sent().empty());
}

TEST_F(AppTest, SpaceHoldsThePedalAndDrawsTheSustainButton)
{
    MidiSynth& synth = layOut();
    const TColor lampOff = sustainLamp();
    synth.keyDown(' ');
    EXPECT_EQ(sent(), (std::vector<Msg>{sustain(true)}));
    EXPECT_TRUE(synth.instruments.at(0).sustain);
    EXPECT_EQ(sustainLamp(), rgb(255, 255, 255));
    synth.keyUp(' ');
    EXPECT_EQ(sent(), (std::vector<Msg>{sustain(true), sustain(false)}));
    EXPECT_EQ(sustainLamp(), lampOff);

    // The button switched the pedal on; Space's release still lifts it.
    synth.mouseDown(380, 105, 1);
    synth.mouseUp(380, 105, 1, false);
    EXPECT_TRUE(synth.sustainOn);
    headless::clearMidiLog();
    synth.keyDown(' ');
    synth.keyUp(' ');
    // Space sends pedal-down again although the pedal is already on, and its release clears the
    // shared sustainOn state, even though the button set it.
    EXPECT_EQ(sent(), (std::vector<Msg>{sustain(true), sustain(false)}));
    EXPECT_FALSE(synth.sustainOn);
}

TEST_F(AppTest, PageKeysTransposeByOctaves)
{
    MidiSynth& synth = layOut();
    // Six octaves would be 72, so the limit of 60 applies. Each press is released because the
    // repeat guard would swallow the next one.
    for (int i = 0; i < 6; ++i) {
        synth.keyDown(vkPageUp);
        synth.keyUp(vkPageUp);
    }
    EXPECT_EQ(synth.instruments.at(0).transpose, 60);
    synth.keyDown(vkPageDown);
    EXPECT_EQ(synth.instruments.at(0).transpose, 48);
    // Holding Page Down does not repeat.
    synth.keyDown(vkPageDown);
    EXPECT_EQ(synth.instruments.at(0).transpose, 48);
}

TEST_F(AppTest, F1TogglesTheLabelsAndTheStateIsSaved)
{
    MidiSynth& synth = layOut();
    const TColor plain = windowPixel(*Fmain, 669, 128);
    synth.keyDown(vkF1);
    synth.keyUp(vkF1);
    EXPECT_TRUE(program->options.showKeyAssignment);
    EXPECT_NE(windowPixel(*Fmain, 669, 128), plain); // the F6 marker
    synth.keyDown(vkF1);
    synth.keyUp(vkF1);
    EXPECT_EQ(windowPixel(*Fmain, 669, 128), plain);
    // The third press leaves the labels on, so finish() has a true to write.
    synth.keyDown(vkF1);
    finish();
    EXPECT_NE(optionsFile().find("showKeyAssignment=true\r\n"), std::string::npos);
}

TEST_F(AppTest, EscRequestsTheEnd)
{
    MidiSynth& synth = layOut();
    EXPECT_FALSE(synth.quitRequested());
    synth.keyDown(27);
    EXPECT_TRUE(synth.quitRequested());
}

TEST_F(AppTest, MainWindowConsumesKeysButLeavesAltCombinations)
{
    layOut();
    uint16_t key = 'A';
    // The handlers take the key by reference, and 0 tells the form that it has been dealt with.
    // With Alt the press still plays the note but stays unconsumed; the release is consumed even
    // with Alt.
    Fmain->FormKeyDown(key, plat::ssAlt);
    EXPECT_EQ(key, 'A'); // Alt+F4 and friends keep their meaning
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(32)}));
    Fmain->FormKeyUp(key, plat::ssAlt);
    EXPECT_EQ(key, 0);
    key = 'Z';
    Fmain->FormKeyDown(key, 0);
    EXPECT_EQ(key, 0);
    char ch = 'z';
    Fmain->FormKeyPress(ch);
    EXPECT_EQ(ch, 0);
}

TEST_F(AppTest, NoKeyOrMouseReachesTheEngineWhileTheDialogIsShown)
{
    MidiSynth& synth = layOut();
    Fdialog->show();
    uint16_t key = 'A';
    Fmain->FormKeyDown(key, 0);
    // (380, 105) lies on the Sustain button, so without the dialog this click would switch the
    // pedal on.
    Fmain->FormMouseDown(plat::MouseButton::Left, plat::ssLeft, 380, 105);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(synth.keysDown['A']);
    EXPECT_FALSE(synth.sustainOn);
    Fdialog->hide();
    // key must still hold 'A' here: a handler that zeroed it during the dialog would make this
    // last press silent.
    Fmain->FormKeyDown(key, 0);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(32)}));
}
