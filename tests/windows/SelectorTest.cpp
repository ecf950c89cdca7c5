// The pop-up selector on its own: the item syntax, sizing and placement of
// menus and grids, hover and the leave check, closing by key and by click,
// what reaches the engine, and the engine's timing while a menu is open.
#include "WindowsFixture.h"
#include "gfx/Colour.h"
#include "midi/GeneralMidi.h"
#include "midi/Instrument.h"
#include "midi/MidiPort.h"

namespace {

Llist<AnsiString> list(std::initializer_list<const char*> texts)
{
    Llist<AnsiString> l;
    for (const char* t : texts)
        l.append(t);
    return l;
}

// Seven items used by most menu tests: 0 and 1 are checked, 2 and 6 have a line above them. Row
// positions and expected indices below depend on this order.
Llist<AnsiString> mainMenu()
{
    return list({"#Show Key Assignments|F1", "#White Model", "-Hot Keys...", "Help...", "About...",
                 "More Apps at http://www.kelvara.example...", "-Exit"});
}

constexpr TColor black = 0x000000;
constexpr TColor whiteText = 0xFFFFFF;
// The product is 251.12, cut to 251, which is 0xFB. The 146 is the 0x92 of the base colour that
// the grid test finds restored.
constexpr TColor menuBack = 0xFBFBFB; // 146 x 1.72

using SelectorTest = WindowsTest;

// The markers are read in a fixed order: - for the line above, @ for disabled, then # or $ for
// check or dot. A marker out of its place, or a second one of its kind, belongs to the label.
TEST(SelectorItemSyntax, MarkersAreTakenInOrderOnceEach)
{
    struct Case {
        const char* text;
        bool separator, disabled, check, dot;
        const char* label;
        const char* shortcut;
        bool shortcutDisabled;
    };
    // In "-@#Item|F1" the three markers are taken off, and the first | splits "Item" from "F1".
    // Later bars stay in the right part, an @ straight after the bar greys that part, and an empty
    // label becomes one space.
    const Case cases[] = {
        {"Plain", false, false, false, false, "Plain", "", false},
        {"-@#Item|F1", true, true, true, false, "Item", "F1", false},
        {"#$Dot wins", false, false, false, true, "Dot wins", "", false},
        {"@-Out of order", false, true, false, false, "-Out of order", "", false},
        {"--Twice", true, false, false, false, "-Twice", "", false},
        {"#Device|part|rest", false, false, true, false, "Device", "part|rest", false},
        {"Grey key|@Ctrl", false, false, false, false, "Grey key", "Ctrl", true},
        {"", false, false, false, false, " ", "", false},
        {"#", false, false, true, false, " ", "", false},
        // The rest taken as it is: a device's name.
        {"\x01-x|y", false, false, false, false, "-x|y", "", false},
        {"#\x01@Home", false, false, true, false, "@Home", "", false},
        {"\x01", false, false, false, false, " ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SelectorItem item = parseSelectorItem(c.text);
        EXPECT_EQ(item.separator, c.separator);
        EXPECT_EQ(item.disabled, c.disabled);
        EXPECT_EQ(item.check, c.check);
        EXPECT_EQ(item.dot, c.dot);
        EXPECT_EQ(item.label, c.label);
        EXPECT_EQ(item.shortcut, c.shortcut);
        EXPECT_EQ(item.shortcutDisabled, c.shortcutDisabled);
    }
}

// Item n is drawn from row 20n, so the mark looked for at row 12 in item 0 would be at row 72 in
// item 3, which has none. The line above item 2 is at row 40.
TEST_F(SelectorTest, MainMenuOpensAtItsPointWithTwentyPixelRowsAndCheckMarks)
{
    int32_t w = 0, h = 0, l = 0, t = 0;
    TColor checked = -1, unchecked = -1, separator = -1, frame = -1;
    headless::postCall(10, [&] {
        w = Fselector->clientWidth();
        h = Fselector->clientHeight();
        l = Fselector->left();
        t = Fselector->top();
        checked = formPixel(*Fselector, 7, 12);    // the check mark's corner in item 0
        unchecked = formPixel(*Fselector, 7, 72);  // the same place in item 3
        separator = formPixel(*Fselector, 50, 40); // the line above item 2
        frame = formPixel(*Fselector, 50, 0);
    });
    headless::postKeyDown(20, 'A');
    // showMenu waits until the menu closes, so the state of the open menu is collected by the call
    // at 10 ms, before the key at 20 ms. Closed by a key, it returns -1.
    const int32_t r = Fselector->showMenu(mainMenu(), -1, 506, 439);

    EXPECT_EQ(r, -1);
    EXPECT_TRUE(Fselector->closedByKey);
    EXPECT_FALSE(Fselector->visible());
    EXPECT_TRUE(main->keysDown.empty()) << "the key only closes the menu";
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(l, 506);
    EXPECT_EQ(t, 439);
    // One row of pixels more than the seven items, for the closing frame line.
    EXPECT_EQ(h, 7 * 20 + 1);
    // 113 is the width of a menu without items, as the empty menu test shows.
    EXPECT_GT(w, 112 + 1) << "widened for the longest item";
    EXPECT_EQ(checked, black);
    EXPECT_EQ(unchecked, menuBack);
    EXPECT_EQ(separator, scaleColour(menuBack, 0.67f));
    EXPECT_EQ(frame, scaleColour(menuBack, 0.67f));
}

TEST_F(SelectorTest, ClickOnAnItemChoosesItAndOutsideTheItemsChoosesNothing)
{
    struct Case {
        int32_t x, y;
        bool moveFirst;
        int32_t expected;
    };
    // Hit rectangles lie two pixels below the drawn rows.
    const Case cases[] = {
        {30, 30, true, 1}, {30, 30, false, 1}, {30, 21, true, 0},
        {30, 22, true, 1}, {30, 1, true, -1},  {30, 140, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const uint32_t now = headless::now();
        // The cases without a move show that the press finds its item from its own position and
        // needs no hover set beforehand.
        if (c.moveFirst)
            headless::postMouseMove(now + 10, Fselector, c.x, c.y);
        headless::postMouseDown(now + 12, Fselector, plat::MouseButton::Left, c.x, c.y);
        EXPECT_EQ(Fselector->showMenu(mainMenu(), -1, 100, 100), c.expected);
        // Both a key and a click outside the items return -1; this flag tells them apart.
        EXPECT_FALSE(Fselector->closedByKey);
    }
}

TEST_F(SelectorTest, MenuKeepsFiveScreenPixelsClear)
{
    struct Case {
        int32_t x, y;
        int32_t left, top; // -1: as asked
    };
    const int32_t sw = 1920, sh = 1080;
    int32_t w = 0, h = 0;
    // The width depends on the text, so a first opening measures the menu and the expected places
    // are worked out from that.
    headless::postCall(5, [&] {
        w = Fselector->clientWidth();
        h = Fselector->clientHeight();
    });
    headless::postKeyDown(6, 'A');
    Fselector->showMenu(mainMenu(), -1, 100, 100);
    ASSERT_GT(w, 0);

    // Too far right or down, the menu is pushed back until 5 pixels stay free; negative positions
    // become 5. Asked for exactly the last place that fits, it stays there. With a height of 141,
    // the lowest top is 1080 - 141 - 5 = 934.
    const Case cases[] = {
        {100, 100, 100, 100},
        {sw - 10, 100, sw - w - 5, 100},
        {sw - w - 5, 100, sw - w - 5, 100},
        {100, sh - 20, 100, sh - h - 5},
        {-40, -3, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int32_t l = 0, t = 0;
        // Taken anew for each case, as the clock has moved on during the previous opening.
        const uint32_t now = headless::now();
        headless::postCall(now + 5, [&] {
            l = Fselector->left();
            t = Fselector->top();
        });
        headless::postKeyDown(now + 6, 'A');
        Fselector->showMenu(mainMenu(), -1, c.x, c.y);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(t, c.top);
    }
}

TEST_F(SelectorTest, EmptyMenuIsOneEmptyRow)
{
    int32_t w = 0, h = 0;
    headless::postCall(5, [&] {
        w = Fselector->clientWidth();
        h = Fselector->clientHeight();
    });
    // In a filled menu row 10 would be item 0. Here the row is there to be seen but not to be
    // chosen, so the click returns -1.
    headless::postMouseDown(6, Fselector, plat::MouseButton::Left, 50, 10);
    EXPECT_EQ(Fselector->showMenu(Llist<AnsiString>(), -1, 10, 10), -1);
    EXPECT_EQ(w, 113);
    EXPECT_EQ(h, 21);
}

// Follows one highlight through time: set by a move at 10 ms, still there at 200, pointer moved
// away at 300, highlight gone by 351.
TEST_F(SelectorTest, HoverTintsTheCellAndLeavingClearsItWithinFiftyMs)
{
    const int32_t menuX = 300, menuY = 200;
    // Filled in by the call at 12 ms and used by the later ones, which relies on posted calls
    // running in the order of their times.
    int32_t cw = 0;
    TColor tinted = -1, outline = -1, afterStay = -1, afterLeave = -1;
    // -1 means that no item is highlighted, so the start value is -2 and a call that never ran
    // cannot look like a cleared hover.
    int32_t hoverAfterStay = -2, hoverAfterLeave = -2;
    headless::postMouseMove(10, Fselector, 60, 30); // item 1
    headless::postCall(12, [&] {
        cw = Fselector->columnWidth;
        tinted = formPixel(*Fselector, cw - 8, 30);
        outline = formPixel(*Fselector, 1, 30);
    });
    // The pointer rests inside: the highlight stays.
    headless::postCall(200, [&] {
        hoverAfterStay = Fselector->hover;
        afterStay = formPixel(*Fselector, cw - 8, 30);
    });
    // The pointer leaves without a move event reaching the window.
    headless::postCall(300, [&] { headless::setCursorPos(menuX + cw + 40, menuY + 30); });
    headless::postCall(351, [&] {
        hoverAfterLeave = Fselector->hover;
        afterLeave = formPixel(*Fselector, cw - 8, 30);
    });
    headless::postKeyDown(360, 'A');
    Fselector->showMenu(mainMenu(), -1, menuX, menuY);

    // Red and green 196 become 117 and then 146, blue 248 becomes 148 and then 185; each step
    // drops the fraction. Rounding would give 118 and 147 instead.
    const TColor tint = scaleColour(scaleColour(0x00F8C4C4, 0.6f), 1.25f); // RGB 146, 146, 185
    // The tint multiplies the background instead of replacing it: on 251 the channels come out as
    // 143, 143 and 182.
    EXPECT_EQ(tinted, packColour(146 * 251 / 255, 146 * 251 / 255, 185 * 251 / 255));
    EXPECT_EQ(tint, packColour(146, 146, 185));
    EXPECT_EQ(outline, black);
    EXPECT_EQ(hoverAfterStay, 1);
    EXPECT_EQ(afterStay, tinted);
    EXPECT_EQ(hoverAfterLeave, -1);
    EXPECT_EQ(afterLeave, menuBack);
}

TEST_F(SelectorTest, DeviceNamesWithMarkersDrawCheckAndRightPart)
{
    TColor check = -1;
    int32_t shortcutWidth = 0;
    headless::postCall(5, [&] {
        // The first # of "##GS Wavetable" sets the check mark and the second stays in the name.
        // The item is number 1, so its mark is one row of 20 pixels further down.
        check = formPixel(*Fselector, 7, 20 + 12);
        // "Synth|Port 2" is split at its bar, and its second half takes up room in the column of
        // shortcuts.
        shortcutWidth = Fselector->shortcutWidth;
    });
    headless::postKeyDown(6, 'A');
    Fselector->showMenu(list({"Midi Mapper", "##GS Wavetable", "Synth|Port 2"}), -1, 10, 10);
    EXPECT_EQ(check, black);
    EXPECT_GT(shortcutWidth, 0);
}

// A name made literal reads back as itself, with the marks put before it;
// a name that cannot be misread is left as it is, so the menus of devices
// with plain names are the pictures they always were.
TEST(SelectorItemSyntax, LiteralItemsReadBackAsTheNameTheyHold)
{
    for (const char* name : {"-x", "#Sharp", "@Home", "$Cash", "Synth|Port 2", "\x01odd", "-", "|", "Plain"}) {
        SCOPED_TRACE(name);
        // The mark goes in front of the literal item, since markers behind the literal sign would
        // be taken as part of the name.
        for (const AnsiString& mark : {AnsiString(), AnsiString("#")}) {
            const SelectorItem item = parseSelectorItem(mark + literalItem(name));
            EXPECT_EQ(item.label, name);
            EXPECT_EQ(item.check, !mark.empty());
            EXPECT_FALSE(item.separator || item.disabled || item.dot);
            EXPECT_TRUE(item.shortcut.empty());
        }
    }
    EXPECT_EQ(literalItem("Port A"), "Port A");
    // The - and the # count as markers at the front only, so this name needs no protection.
    EXPECT_EQ(literalItem("Midi-Mapper #2"), "Midi-Mapper #2");
}

// Measured as what it shows: as wide as the same text read with its
// markers, which is measured whole.
TEST_F(SelectorTest, ALiteralItemIsAsWideAsTheNameItShows)
{
    int32_t plain = 0, literal = 0;
    headless::postCall(5, [&] { plain = Fselector->clientWidth(); });
    headless::postKeyDown(6, 'A');
    Fselector->showMenu(list({"#Midi Mapper", "-synth Port Of A Long Name"}), -1, 10, 10);
    headless::postCall(headless::now() + 5, [&] { literal = Fselector->clientWidth(); });
    headless::postKeyDown(headless::now() + 6, 'A');
    // The pointer from c_str() is valid until the end of this statement, long enough for list to
    // make its own string from it.
    Fselector->showMenu(list({"#Midi Mapper", literalItem("-synth Port Of A Long Name").c_str()}), -1, 10, 10);
    EXPECT_GT(plain, 129);
    EXPECT_EQ(literal, plain);
}

TEST_F(SelectorTest, KeyReleaseIsHandedToTheMainWindow)
{
    uint16_t key = 'Z';
    // The handler is called directly with no menu open, so this covers the handing on and not the
    // routing of real key events.
    Fselector->FormKeyUp(key, 0);
    ASSERT_EQ(keyUpsHandedOn.size(), 1u);
    EXPECT_EQ(keyUpsHandedOn[0], 'Z');
}

TEST_F(SelectorTest, MenuClosesWhenTheMainWindowIsClosed)
{
    headless::postClose(50, main.get());
    // Closing the main window ends the wait as if nothing had been chosen. Without that the call
    // would never return, as no key or click is posted.
    EXPECT_EQ(Fselector->showMenu(mainMenu(), -1, 10, 10), -1);
    EXPECT_LE(headless::now(), 60u);
}

// showGrid returns at once, so from here on the test runs the message loop itself. The grid holds
// 8 columns of 16 names, and its x position is the middle of the window, not its left edge.
TEST_F(SelectorTest, GridIsEightColumnsOfSixteenCentredAndHandsTheChoiceOn)
{
    int32_t program = 0;
    // Programs are counted from 0, so index and program number agree and the choice expected below
    // is 40.
    ASSERT_EQ(programName(40), "Violin");
    const TColor base = scaleColour(0x00E89595, 1.1f);
    Fselector->showGrid(&program, programNames(), 0, 16, 8, {960, 600}, base);
    ASSERT_TRUE(Fselector->visible()) << "the grid does not wait";
    EXPECT_EQ(Fselector->columns, 8);
    EXPECT_EQ(Fselector->clientHeight(), 16 * 16 + 1);
    EXPECT_EQ(Fselector->clientWidth(), Fselector->columnWidth * 8 + 1);
    EXPECT_EQ(Fselector->left(), 960 - Fselector->clientWidth() / 2);
    EXPECT_EQ(Fselector->top(), 600);
    // Lets the window paint itself before its pixels are read.
    plat::processMessages();

    // Families of eight shaded as a checkerboard, beside the text column.
    const int32_t cw = Fselector->columnWidth;
    const TColor shade = scaleColour(base, 0.95f);
    // Read near the right edge of each cell, clear of the names. The upper eight rows of column 0
    // are shaded and those of column 1 are not; from row 8 on it is the other way round.
    EXPECT_EQ(formPixel(*Fselector, cw - 3, 8), shade);
    EXPECT_EQ(formPixel(*Fselector, 2 * cw - 3, 8), base);
    EXPECT_EQ(formPixel(*Fselector, cw - 3, 8 * 16 + 8), base);
    EXPECT_EQ(formPixel(*Fselector, 2 * cw - 3, 8 * 16 + 8), shade);

    // Only the current program's name is white.
    auto whiteIn = [&](int32_t column, int32_t row) {
        // Counts pure white inside one cell, leaving out a margin so that the lines between cells
        // do not count.
        int32_t n = 0;
        for (int32_t y = row * 16 + 1; y < row * 16 + 15; ++y)
            for (int32_t x = column * cw + 2; x < column * cw + cw - 5; ++x)
                n += formPixel(*Fselector, x, y) == whiteText;
        return n;
    };
    EXPECT_GT(whiteIn(0, 0), 20);
    EXPECT_EQ(whiteIn(0, 1), 0);

    // "Violin" is program 40: column 2, row 8.
    const int32_t x = 2 * cw + 30, y = 8 * 16 + 8;
    headless::postMouseMove(headless::now() + 1, Fselector, x, y);
    headless::postMouseDown(headless::now() + 3, Fselector, plat::MouseButton::Left, x, y);
    // Five turns of one millisecond each reach past the move at +1 and the press at +3, so both
    // are delivered and the choice handed on before the checks.
    for (int i = 0; i < 5; ++i) {
        plat::processMessages();
        plat::Sleep(1);
    }
    EXPECT_FALSE(Fselector->visible());
    ASSERT_EQ(choices.size(), 1u);
    // The choice carries the pointer given to showGrid, which is how the receiver knows what the
    // index is for.
    EXPECT_EQ(choices[0].target, &program);
    EXPECT_EQ(choices[0].index, 40);
    // Closing restores the settings for the next use.
    EXPECT_EQ(Fselector->target, nullptr);
    EXPECT_EQ(Fselector->rowsPerColumn, -1);
    EXPECT_EQ(Fselector->baseColour, 0x00929292);
}

TEST_F(SelectorTest, GridClosedByAKeyOrAnotherWindowChoosesNothing)
{
    int32_t program = 5;
    programName(0);
    Fselector->showGrid(&program, programNames(), 5, 16, 8, {960, 600}, 0x00C0C0C0);
    headless::postKeyDown(headless::now() + 1, 'Q');
    plat::processMessages();
    plat::Sleep(1);
    plat::processMessages();
    EXPECT_FALSE(Fselector->visible());
    EXPECT_TRUE(Fselector->closedByKey);

    // Opening again has to clear the flag left by the key, or the next closing would be taken for
    // one by key as well.
    Fselector->showGrid(&program, programNames(), 5, 16, 8, {960, 600}, 0x00C0C0C0);
    EXPECT_FALSE(Fselector->closedByKey);
    headless::postMouseDown(headless::now() + 1, main.get(), plat::MouseButton::Left, 10, 10);
    plat::Sleep(1);
    plat::processMessages();
    EXPECT_FALSE(Fselector->visible());
    // Covers both closings, the one by key and the one by the press on the main window.
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(main->mouseDowns, 0) << "the press only closed the grid";
}

// The voice plays from 0 to 250 ms and its second note from 1000 to 1250, all while showMenu waits
// for the key at 1500. The notes come out on time only if the menu's loop polls when untilNote
// says so.
TEST_F(SelectorTest, ScheduledNotesKeepTheirTimesWhileAMenuIsOpen)
{
    openOutput(-1);
    Instrument voice(0, 1);
    voice.active = true;
    voice.layerLevel = 1.0; // a second note on channel 1, two beats (1000 ms) later
    host.onPoll = [&] { voice.poll(); };
    // As the engine answers: until the voice's next due note.
    host.untilNote = [&] {
        int32_t due = 0;
        if (!voice.nextDueTime(due))
            return plat::noWaitLimit;
        // Subtracted as unsigned and then read as signed, a note that is already due gives a
        // negative number and so a wait of 0 instead of a huge one, even where the clock wraps
        // round.
        const int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(due) - headless::now());
        return ahead > 0 ? static_cast<uint32_t>(ahead) : 0u;
    };
    headless::clearMidiLog();
    voice.startNote(12, 100, 2); // two steps: 250 ms
    voice.poll();
    headless::postKeyDown(1500, 'A');
    EXPECT_EQ(Fselector->showMenu(mainMenu(), -1, 10, 10), -1);

    uint32_t mainOff = 0, layerOn = 0, layerOff = 0;
    for (const headless::MidiRecord& m : headless::midiLog()) {
        // Note-ons alone are of interest: the upper four bits of the status are the kind of
        // message, the lower four the channel. A note ends with a note-on of velocity 0, so data2
        // tells starts from ends.
        if (m.op != headless::MidiOp::Short || (m.status() & 0xF0) != 0x90)
            continue;
        const int ch = m.status() & 0x0F;
        if (ch == 0 && m.data2() == 0)
            mainOff = m.time;
        if (ch == 1 && m.data2() != 0)
            layerOn = m.time;
        if (ch == 1 && m.data2() == 0)
            layerOff = m.time;
    }
    EXPECT_GE(mainOff, 250u);
    EXPECT_LE(mainOff, 252u);
    EXPECT_GE(layerOn, 1000u);
    EXPECT_LE(layerOn, 1002u);
    EXPECT_GE(layerOff, 1250u);
    EXPECT_LE(layerOff, 1252u);
    // The open menu woke for the due notes and the key, and for nothing else.
    for (uint32_t t : polls)
        EXPECT_TRUE(t == 0 || t == 250 || t == 1000 || t == 1250 || t == 1500) << "a turn at " << t;
    closeOutput();
}

} // namespace
