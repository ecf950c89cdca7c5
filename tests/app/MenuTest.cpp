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

#include <algorithm>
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
    EXPECT_EQ(seen.items, (std::vector<std::string>{"Show Key Assignments|F1", "#White Model", "-Hot Keys...",
                                                    "Help...", "About...", "More Apps at " + siteAddress + "...",
                                                    "-@Save what I played|@F9", "Open recordings folder", "-Exit"}));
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
    {8, [](MidiSynth& s, Program&) { EXPECT_TRUE(s.quitRequested()); }},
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

TEST_F(MenuTest, SaveWhatIPlayedIsGreyedUntilANoteIsPlayedAndTheFolderOpensMadeByThen)
{
    const std::filesystem::path music = folder / "Music";
    headless::setUserMusicFolder(music.string());
    openWith({});
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(0, 6); // greyed: nothing to save, nothing happens
    EXPECT_EQ(seen.items.at(6), "-@Save what I played|@F9");
    EXPECT_FALSE(std::filesystem::exists(music));

    synth->keyDown('R');
    synth->keyUp('R');
    watchAt(headless::now() + 5, seen);
    choose(0, 6);
    EXPECT_EQ(seen.items.at(6), "-Save what I played|F9");
    const std::filesystem::path recordings = music / "Kelvara Piano";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(recordings), {}), 1);

    choose(0, 7);
    ASSERT_EQ(headless::shellLog().size(), 1u);
    EXPECT_EQ(std::filesystem::path(headless::shellLog()[0]), recordings); // either separator on Windows
}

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
    // What the display shows must be what the new device plays.
    synth->selectorChose(&synth->instruments.at(0).program, 40);
    synth->instruments.at(0).volume = 0.5;
    headless::clearMidiLog();
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(1, 2);
    EXPECT_EQ(seen.items, (std::vector<std::string>{"#Midi Mapper", "Port A", "Port B"}));
    EXPECT_EQ(program->options.midiDevice, 1);
    EXPECT_EQ(program->options.midiDeviceName, "Port B");
    const auto& log = headless::midiLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].op, headless::MidiOp::Reset); // the old device is closed first
    EXPECT_EQ(log[1].op, headless::MidiOp::Close);
    EXPECT_EQ(log[2].op, headless::MidiOp::Open);
    EXPECT_EQ(log[2].device, 1);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xC0, 40, 0}, {0xB0, 7, 63}}));
    EXPECT_EQ(log[4].device, 1);

    watchAt(headless::now() + 5, seen);
    choose(1, 0);
    EXPECT_EQ(seen.items[2], "#Port B");
    EXPECT_EQ(program->options.midiDevice, -1);
    EXPECT_EQ(headless::midiLog().back().op, headless::MidiOp::Short);
    EXPECT_EQ(headless::midiLog().back().device, -1);
    finish();
    EXPECT_NE(optionsFile().find("midiDevice=-1\r\nmidiDeviceName=Midi Mapper\r\n"), std::string::npos)
        << optionsFile();
}

// The list can change while the menu is up (a JACK program starts or ends):
// the device chosen is the one whose name was clicked, wherever it is now.
TEST_F(MenuTest, ADeviceChosenWhileTheListMovesIsFoundByItsName)
{
    openWith({"Port A", "Port B"});
    headless::postCall(headless::now() + 5, [] { headless::setMidiDevices({"Port C", "Port A", "Port B"}); });
    choose(1, 2);
    EXPECT_EQ(program->options.midiDeviceName, "Port B");
    EXPECT_EQ(program->options.midiDevice, 1);
    const auto& log = headless::midiLog();
    auto opened = std::find_if(log.rbegin(), log.rend(), [](auto& r) { return r.op == headless::MidiOp::Open; });
    ASSERT_NE(opened, log.rend());
    EXPECT_EQ(opened->device, 2);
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
    headless::postCall(t + 30, [&] { before = Fdialog->dialogPicture.canvas().pixel(395, 103); });
    headless::postApplicationActive(t + 35, false);
    headless::postCall(t + 90, [&] { after = Fdialog->dialogPicture.canvas().pixel(395, 103); });
    headless::postApplicationActive(t + 100, true);
    headless::postKeyDown(t + 120, plat::vk::Escape);
    choose(0, 2);
    EXPECT_FALSE(synth->sustainOn);
    EXPECT_EQ(sent().back(), sustain(false));
    EXPECT_EQ(after, before);
    EXPECT_NE(windowPixel(*Fmain, 395, 103), lampOn);
}

// ============================================================== the device kept by name

namespace {

struct KeptDevice {
    const char* name;
    std::vector<std::string> devices; // the list at this start
    std::string stored;               // options.cfg's device lines
    int32_t opened;                   // device id opened at start; -1 the mapper
    const char* marked;               // the Output menu's marked item
};

void PrintTo(const KeptDevice& c, std::ostream* out)
{
    *out << c.name;
}

const std::string fileHead = "<Kelvara Options>\r\n";
const std::string fileTail = "showKeyAssignment=false\r\nwhiteModel=true\r\n</Kelvara Options>\r\n";

const KeptDevice keptDeviceCases[] = {
    {"SamePosition", {"Port A", "Port B"}, "midiDevice=1\r\nmidiDeviceName=Port B\r\n", 1, "#Port B"},
    // JACK programs started in another order.
    {"Moved", {"Port B", "Port A"}, "midiDevice=1\r\nmidiDeviceName=Port B\r\n", 0, "#Port B"},
    {"MovedBehind", {"Port C", "Port A", "Port B"}, "midiDevice=0\r\nmidiDeviceName=Port B\r\n", 2, "#Port B"},
    // Not there (unplugged, not started yet): the mapper plays this run.
    {"Missing", {"Port A", "Port C"}, "midiDevice=1\r\nmidiDeviceName=Port B\r\n", -1, "#Midi Mapper"},
    {"MissingWithNoDevices", {}, "midiDevice=0\r\nmidiDeviceName=Port B\r\n", -1, "#Midi Mapper"},
    // Two alike: the stored position tells them apart; moved, the first.
    {"TwoAlikeAtThePosition", {"Synth", "Synth"}, "midiDevice=1\r\nmidiDeviceName=Synth\r\n", 1, nullptr},
    {"TwoAlikeMoved", {"Port A", "Synth", "Synth"}, "midiDevice=0\r\nmidiDeviceName=Synth\r\n", 1, nullptr},
    {"MapperByName", {"Port A"}, "midiDevice=-1\r\nmidiDeviceName=Midi Mapper\r\n", -1, "#Midi Mapper"},
    {"MapperNameAtADevicePosition", {"Port A"}, "midiDevice=0\r\nmidiDeviceName=Midi Mapper\r\n", -1, "#Midi Mapper"},
    // The position alone, as before the name was kept.
    {"EmptyName", {"Port B", "Port A"}, "midiDevice=1\r\nmidiDeviceName=\r\n", 1, "#Port A"},
    {"OldFileWithoutTheKey", {"Port B", "Port A"}, "midiDevice=1\r\n", 1, "#Port A"},
    {"OldFileBeyondTheList", {"Port A"}, "midiDevice=1\r\n", -1, "#Midi Mapper"},
};

class KeptDeviceTest : public MenuTest, public ::testing::WithParamInterface<KeptDevice> {};

} // namespace

TEST_P(KeptDeviceTest, StartOpensTheDeviceByNameMarksTheOneThatPlaysAndKeepsTheFile)
{
    const KeptDevice& c = GetParam();
    writeOptions(fileHead + c.stored + fileTail);
    headless::setMidiDevices(c.devices);
    start();
    const auto& log = headless::midiLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].op, headless::MidiOp::Open);
    EXPECT_EQ(log[0].device, c.opened);
    // The device opened gets the reset, program and volume.
    EXPECT_EQ(log.back().device, c.opened);
    EXPECT_EQ(sent().back(), (Msg{0xB0, 7, 95}));

    synth = &layOut();
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(1, -1);
    ASSERT_TRUE(seen.shown);
    std::vector<std::string> marked;
    for (const std::string& item : seen.items)
        if (!item.empty() && item[0] == '#')
            marked.push_back(item);
    ASSERT_EQ(marked.size(), 1u) << "one item marked";
    if (c.marked)
        EXPECT_EQ(marked[0], c.marked);
    else
        EXPECT_EQ(seen.items.at(static_cast<size_t>(c.opened) + 1), "#" + c.devices.at(c.opened));

    // Only a choice in the menu replaces what is stored; an empty name is
    // not written.
    finish();
    std::string stored = c.stored;
    if (stored.find("midiDeviceName=\r\n") != std::string::npos)
        stored.erase(stored.find("midiDeviceName=\r\n"));
    EXPECT_EQ(optionsFile(), fileHead + stored + fileTail);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptDeviceTest, ::testing::ValuesIn(keptDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that is back is used again: the missing run left the choice as it
// was, and the menu's choice replaces it.
TEST_F(MenuTest, ADeviceMissingForOneRunIsUsedAgainWhenBackAndAMenuChoiceReplacesIt)
{
    writeOptions(fileHead + "midiDevice=1\r\nmidiDeviceName=Port B\r\n" + fileTail);
    headless::setMidiDevices({"Port A"});
    start();
    EXPECT_EQ(headless::midiLog().front().device, -1);
    finish();

    headless::clearMidiLog();
    headless::setMidiDevices({"Port B", "Port C", "Port A"});
    start();
    EXPECT_EQ(headless::midiLog().front().device, 0);
    synth = &layOut();
    choose(1, 3); // "Port A"
    finish();
    EXPECT_EQ(optionsFile(), fileHead + "midiDevice=2\r\nmidiDeviceName=Port A\r\n" + fileTail);
}

// ============================================================== MIDI input in the Output menu

// Below the outputs: a separator, the greyed heading, "None" and the input
// devices, the open one marked; a choice is kept by name and found again
// when the devices come in another order at the next start.
TEST_F(MenuTest, InputDevicesFollowTheOutputsAndAChoiceIsKeptByNameAcrossARestart)
{
    headless::setMidiInputDevices({"Keys A", "Keys B"});
    openWith({"Port A"});
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(1, 5); // "Keys B"
    EXPECT_EQ(seen.items,
              (std::vector<std::string>{"#Midi Mapper", "Port A", "-@MIDI input", "#None", "Keys A", "Keys B"}));
    const SelectorItem heading = parseSelectorItem(seen.items.at(2));
    EXPECT_TRUE(heading.separator);
    EXPECT_TRUE(heading.disabled);
    EXPECT_EQ(headless::openInputDevice(), 1);
    EXPECT_EQ(program->options.midiInputName, "Keys B");
    // The output stays as it was.
    EXPECT_EQ(program->options.midiDevice, -1);

    watchAt(headless::now() + 5, seen);
    choose(1, 2); // the heading: no choice
    EXPECT_EQ(seen.items.at(3), "None");
    EXPECT_EQ(seen.items.at(5), "#Keys B");
    EXPECT_EQ(headless::openInputDevice(), 1);
    finish();
    EXPECT_EQ(optionsFile(), fileHead + "midiDevice=-1\r\nmidiInputName=Keys B\r\n" + fileTail);

    headless::setMidiInputDevices({"Keys B", "Keys C", "Keys A"});
    start();
    EXPECT_EQ(headless::openInputDevice(), 0);
    synth = &layOut();
    watchAt(headless::now() + 5, seen);
    choose(1, 3); // "None"
    EXPECT_EQ(seen.items.at(4), "#Keys B");
    EXPECT_EQ(headless::openInputDevice(), -1);
    EXPECT_TRUE(program->options.midiInputName.empty());
    finish();
    // None chosen: the file has exactly the lines it had before input existed.
    EXPECT_EQ(optionsFile(), fileHead + "midiDevice=-1\r\n" + fileTail);
}

// A device that will not open is no choice that plays: "None" stays marked,
// the name is kept for the next start.
TEST_F(MenuTest, AnInputDeviceThatFailsToOpenLeavesNoneMarked)
{
    headless::setMidiInputDevices({"Keys A"});
    headless::setInputOpenFails(0, true);
    openWith({});
    choose(1, 3);
    EXPECT_EQ(headless::openInputDevice(), -1);
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(1, -1);
    EXPECT_EQ(seen.items, (std::vector<std::string>{"#Midi Mapper", "-@MIDI input", "#None", "Keys A"}));
    EXPECT_EQ(program->options.midiInputName, "Keys A");
}

// With no input device the Output menu is the output list alone.
TEST_F(MenuTest, NoInputDeviceLeavesTheOutputMenuAsItWas)
{
    openWith({"Port A"});
    Seen seen;
    watchAt(headless::now() + 5, seen);
    choose(1, -1);
    EXPECT_EQ(seen.items, (std::vector<std::string>{"#Midi Mapper", "Port A"}));
}

// ============================================================== names and the pedal across a device change

// A system may name a device anything: a name that starts like an item
// marker or holds "|" is shown and chosen as the name it is, in the output
// list and the input list alike.
TEST_F(MenuTest, DeviceNamesThatLookLikeItemSyntaxAreShownAndChosenAsTheyAre)
{
    const std::vector<std::string> names = {"-x", "#Sharp", "@Home", "$Cash", "Synth|Port 2", "-@#$|"};
    headless::setMidiInputDevices(names);
    openWith(names);
    const int32_t firstInput = static_cast<int32_t>(names.size()) + 3;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        Seen seen;
        watchAt(headless::now() + 5, seen);
        choose(1, static_cast<int32_t>(i) + 1);
        ASSERT_EQ(seen.items.size(), names.size() * 2 + 3);
        for (size_t k = 0; k < names.size(); ++k) {
            for (size_t at : {k + 1, firstInput + k}) {
                const SelectorItem item = parseSelectorItem(seen.items.at(at));
                EXPECT_EQ(item.label, names[k]) << "item " << at;
                EXPECT_FALSE(item.separator || item.disabled || item.dot) << "item " << at;
                EXPECT_TRUE(item.shortcut.empty()) << "item " << at;
            }
        }
        EXPECT_EQ(program->options.midiDeviceName, names[i]);
        EXPECT_EQ(program->options.midiDevice, static_cast<int32_t>(i));
        EXPECT_EQ(headless::midiLog().back().device, static_cast<int32_t>(i));

        watchAt(headless::now() + 5, seen);
        choose(1, firstInput + static_cast<int32_t>(i));
        // The one chosen before is marked, and only by the mark.
        const SelectorItem marked = parseSelectorItem(seen.items.at(i + 1));
        EXPECT_TRUE(marked.check);
        EXPECT_EQ(marked.label, names[i]);
        EXPECT_EQ(headless::openInputDevice(), static_cast<int32_t>(i));
        EXPECT_EQ(program->synth.openInputName(), names[i]);
    }
}

// The new device gets what the panel shows: the program, the volume and,
// while it is on, the pedal, so held notes keep sounding as the button says.
TEST_F(MenuTest, SustainOnWhileTheOutputChangesIsOnForTheNewDeviceToo)
{
    openWith({"Port A"});
    synth->keyDown(plat::vk::Space);
    headless::clearMidiLog();
    choose(1, 1);
    const auto& log = headless::midiLog();
    const auto opened =
        std::find_if(log.begin(), log.end(), [](const auto& r) { return r.op == headless::MidiOp::Open; });
    ASSERT_NE(opened, log.end());
    std::vector<Msg> toNew;
    for (auto r = opened; r != log.end(); ++r) {
        EXPECT_EQ(r->device, 0);
        if (r->op == headless::MidiOp::Short)
            toNew.push_back({r->status(), r->data1(), r->data2()});
    }
    EXPECT_EQ(toNew, (std::vector<Msg>{{0xC0, 0, 0}, {0xB0, 7, 95}, sustain(true)}));
    synth->keyUp(plat::vk::Space);
    EXPECT_EQ(sent().back(), sustain(false));
    EXPECT_EQ(log.back().device, 0);
}
