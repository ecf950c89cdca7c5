// The panel's two menus and the instrument grid, as the main window uses the
// pop-up selector: where they open, what they hold, what each choice does,
// and how a cancel, a click elsewhere or the pointer on the other label end
// them. Input reaches the menus' nested loop as events on the manual clock.
#include "AppFixture.h"

#include "platform/Application.h"
#include "platform/Keys.h"
#include "windows/PageLinks.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/Wselector.h"

#include <functional>

using namespace apptest;

namespace {

class MenuTest : public AppTest {
  protected:
    void openWith(const std::vector<std::string>& devices)
    {
        headless::setMidiDevices(devices);
        synth = &layOut();
    }

    TPoint labelCentre(int32_t label) const
    {
        const TRect r = synth->labelRects.at(label);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    // Opens the label's menu and, once it is up, clicks item `item`
    // (-1: presses a key instead). Returns when the menu has closed.
    void choose(int32_t label, int32_t item)
    {
        const uint32_t t = headless::now();
        if (item >= 0)
            headless::postMouseDown(t + 10, Fselector, plat::MouseButton::Left, 20, item * 20 + 12);
        else
            headless::postKeyDown(t + 10, 'A');
        const TPoint p = labelCentre(label);
        synth->mouseDown(p.X, p.Y, 1);
    }

    // What the open menu looked like, seen from inside its loop.
    struct Seen {
        bool shown = false;
        int32_t openMenu = -1;
        TPoint at;
        std::vector<std::string> items;
    };

    void watchAt(uint32_t t, Seen& seen)
    {
        headless::postCall(t, [this, &seen] {
            seen.shown = Fselector->visible();
            seen.openMenu = synth->openMenu;
            seen.at = {Fselector->left(), Fselector->top()};
            seen.items.clear();
            for (const AnsiString& s : Fselector->items)
                seen.items.push_back(s);
        });
    }

    MidiSynth* synth = nullptr;
};

} // namespace

TEST_F(MenuTest, PianoMenuOpensUnderItsLabelAndAKeyOnlyCancels)
{
    openWith({});
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(0, -1);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.openMenu, 0);
    const TRect r = synth->labelRects.at(0);
    EXPECT_EQ(seen.at.X, Fmain->left() + r.Left + 6);
    EXPECT_EQ(seen.at.Y, Fmain->top() + r.Top + 21);
    EXPECT_EQ(seen.items,
              (std::vector<std::string>{"Show Key Assignments|F1", "#White Model", "-Hot Keys...", "Help...",
                                        "About...", "More Apps at " + siteAddress + "...", "-Exit"}));
    EXPECT_FALSE(Fselector->visible());
    EXPECT_EQ(synth->openMenu, -1);
    // The key closed the menu and played nothing.
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(synth->keysDown['A']);
    EXPECT_FALSE(synth->quitRequested());
}

namespace {

struct ItemCase {
    int32_t item;
    std::function<void(MidiSynth&, Program&)> check;
};

const ItemCase itemCases[] = {
    {0, [](MidiSynth&, Program& p) { EXPECT_TRUE(p.options.showKeyAssignment); }},
    {1,
     [](MidiSynth&, Program& p) {
         EXPECT_FALSE(p.options.whiteModel);
         EXPECT_EQ(windowPixel(*Fmain, 500, 5), rgb(77, 77, 77)); // the dark top band
     }},
    {3,
     [](MidiSynth&, Program&) {
         ASSERT_EQ(headless::shellLog().size(), 1u);
         const std::string& page = headless::shellLog()[0];
         const std::string tail = "Help/Kelvara Virtual Piano Keyboard.html";
         ASSERT_GE(page.size(), tail.size());
         EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
     }},
    {5,
     [](MidiSynth&, Program&) {
         ASSERT_EQ(headless::shellLog().size(), 1u);
         EXPECT_EQ(headless::shellLog()[0], siteAddress + "/kelvara-virtual-piano-keyboard.html");
     }},
    {6, [](MidiSynth& s, Program&) { EXPECT_TRUE(s.quitRequested()); }},
};

class PianoMenuItemTest : public MenuTest, public ::testing::WithParamInterface<int32_t> {};

} // namespace

TEST_P(PianoMenuItemTest, ChoosingTheItemDoesItsAction)
{
    openWith({});
    choose(0, itemCases[GetParam()].item);
    itemCases[GetParam()].check(*synth, *program);
}

INSTANTIATE_TEST_SUITE_P(Items, PianoMenuItemTest, ::testing::Range(0, 5));

TEST_F(MenuTest, HotKeysAndAboutOpenTheirWindows)
{
    openWith({});
    bool dialogSeen = false, splashSeen = false;
    const uint32_t t = headless::now();
    headless::postCall(t + 30, [&] { dialogSeen = Fdialog->visible(); });
    headless::postKeyDown(t + 40, plat::vk::Escape); // the dialog has the focus: Esc closes it
    choose(0, 2);
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(Fdialog->visible());

    const uint32_t u = headless::now();
    headless::postCall(u + 3000, [&] { splashSeen = FfreeAppsSplashScreen->visible(); });
    headless::postKeyDown(u + 3010, 'Q');
    choose(0, 4);
    EXPECT_TRUE(splashSeen); // still up long after the timed splash would have gone
    EXPECT_FALSE(FfreeAppsSplashScreen->visible());
    EXPECT_TRUE(sent().empty());
}

TEST_F(MenuTest, OutputMenuMarksTheCurrentDeviceAndChoosingOneOpensIt)
{
    openWith({"Port A", "Port B"});
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(1, 2);
    EXPECT_EQ(seen.items, (std::vector<std::string>{"#Midi Mapper", "Port A", "Port B"}));
    EXPECT_EQ(program->options.midiDevice, 1);
    const auto& log = headless::midiLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].op, headless::MidiOp::Reset); // the old device is closed first
    EXPECT_EQ(log[1].op, headless::MidiOp::Close);
    EXPECT_EQ(log[2].op, headless::MidiOp::Open);
    EXPECT_EQ(log[2].device, 1);

    watchAt(headless::now() + 5, seen);
    choose(1, 0);
    EXPECT_EQ(seen.items[2], "#Port B");
    EXPECT_EQ(program->options.midiDevice, -1);
    EXPECT_EQ(headless::midiLog().back().op, headless::MidiOp::Open);
    EXPECT_EQ(headless::midiLog().back().device, -1);
    finish();
    EXPECT_NE(optionsFile().find("midiDevice=-1\r\n"), std::string::npos);
}

TEST_F(MenuTest, PointerOnTheOtherLabelSwitchesMenus)
{
    openWith({"Port A"});
    const uint32_t t = headless::now();
    const TPoint output = labelCentre(1);
    headless::postMouseMove(t + 10, Fmain, output.X, output.Y);
    Seen seen;
    watchAt(t + 30, seen);
    headless::postKeyDown(t + 40, 'A');
    const TPoint piano = labelCentre(0);
    synth->mouseDown(piano.X, piano.Y, 1);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.openMenu, 1);
    EXPECT_EQ(seen.items, (std::vector<std::string>{"#Midi Mapper", "Port A"}));
    EXPECT_FALSE(Fselector->visible());
}

TEST_F(MenuTest, AClickElsewhereClosesTheMenuAndActsWhereItLanded)
{
    openWith({});
    const TRect plus = synth->transposeRects[3];
    const uint32_t t = headless::now();
    headless::postMouseDown(t + 10, Fmain, plat::MouseButton::Left, plus.Left + 5, plus.Top + 5, plat::ssLeft);
    headless::postMouseUp(t + 12, Fmain, plat::MouseButton::Left, plus.Left + 5, plus.Top + 5);
    const TPoint piano = labelCentre(0);
    synth->mouseDown(piano.X, piano.Y, 1);
    EXPECT_FALSE(Fselector->visible());
    EXPECT_EQ(synth->instruments.at(0).transpose, 1);
}

TEST_F(MenuTest, InstrumentDisplayOpensTheGridAndAChoiceSetsTheProgram)
{
    openWith({});
    synth->mouseDown(100, 90, 1);
    ASSERT_TRUE(Fselector->visible());
    EXPECT_FALSE(Fselector->menuLook);
    EXPECT_EQ(Fselector->items.count(), 128);
    EXPECT_EQ(Fselector->items.at(40), "Violin");
    EXPECT_EQ(Fselector->current, 0);
    EXPECT_EQ(Fselector->rowsPerColumn, 16);
    EXPECT_EQ(Fselector->top(), Fmain->top() + 119 + 3);
    EXPECT_EQ(Fselector->left() + Fselector->clientWidth() / 2, Fmain->left() + 490);

    // Program 40: column 2, row 8 of the grid.
    const int32_t x = 2 * Fselector->columnWidth + 10;
    const int32_t y = 8 * 16 + 8;
    plat::processMessages(); // the grid is painted
    headless::postMouseDown(headless::now(), Fselector, plat::MouseButton::Left, x, y, plat::ssLeft);
    plat::processMessages();
    EXPECT_FALSE(Fselector->visible());
    EXPECT_EQ(synth->instruments.at(0).program, 40);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xC0, 40, 0}}));
}

TEST_F(MenuTest, AClickOnTheMainWindowWhileTheGridIsOpenOnlyClosesIt)
{
    openWith({});
    synth->mouseDown(100, 90, 1);
    ASSERT_TRUE(Fselector->visible());
    const TRect k = synth->keyboard.keyRect(0);
    synth->mouseDown(synth->keyboardX + k.Left + 5, synth->keyboardY + 120, 1);
    EXPECT_FALSE(Fselector->visible());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(synth->instruments.at(0).program, 0);
}

TEST_F(MenuTest, APedalLetGoWhileTheDialogIsUpLeavesTheDialogAloneAndShowsAfterwards)
{
    openWith({});
    synth->keyDown(' ');
    const TColor lampOn = windowPixel(*Fmain, 395, 103);
    const uint32_t t = headless::now();
    TColor before = 0, after = 1;
    headless::postCall(t + 30, [&] { before = dialogPicture.canvas().pixel(395, 103); });
    headless::postApplicationActive(t + 35, false);
    headless::postCall(t + 90, [&] { after = dialogPicture.canvas().pixel(395, 103); });
    headless::postApplicationActive(t + 100, true);
    headless::postKeyDown(t + 120, plat::vk::Escape);
    choose(0, 2);
    EXPECT_FALSE(synth->sustainOn);
    EXPECT_EQ(sent().back(), sustain(false));
    EXPECT_EQ(after, before);
    EXPECT_NE(windowPixel(*Fmain, 395, 103), lampOn);
}
