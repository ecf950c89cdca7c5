// The platform seam's contract: what every backend (headless, SDL, Windows)
// must do for the program alike. Written once; each backend's test program
// links it with a driver of its own (PlatformDriver.h) that injects input and
// reads the screen the way its system allows. The cases wait on the
// backend's own clock and loop, so the same lines hold on the manual clock
// of the headless backend and on a real desktop.
#include "PlatformDriver.h"

#include "support/TempFolder.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Form.h"
#include "platform/Keys.h"
#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"
#include "platform/Time.h"
#include "platform/core/Core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace vk = plat::vk;
using contract::driver;

// ============================================================== helpers

// Message passes, with short waits for input between them, until the
// condition holds or timeoutMs of the backend's clock have passed.
bool pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = 3000)
{
    const uint32_t start = plat::timeGetTime();
    while (true) {
        plat::processMessages();
        if (done())
            return true;
        if (plat::timeGetTime() - start > timeoutMs)
            return false;
        plat::waitForInput(5);
    }
}

void settle(uint32_t ms)
{
    pumpUntil([] { return false; }, ms);
}

const char* buttonName(plat::MouseButton b)
{
    return b == plat::MouseButton::Left ? "L" : b == plat::MouseButton::Right ? "R" : "M";
}

std::string heldButtons(plat::ShiftState s)
{
    std::string out;
    out += (s & plat::ssLeft) ? "L" : "";
    out += (s & plat::ssRight) ? "R" : "";
    out += (s & plat::ssMiddle) ? "M" : "";
    return out.empty() ? "-" : out;
}

std::string at(int32_t x, int32_t y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

// A window that paints itself in one colour and writes down what it hears.
struct ProbeForm : plat::Form {
    explicit ProbeForm(plat::FormKind kind = plat::FormKind::Main, int32_t width = 64, int32_t height = 48,
                       int32_t left = 200, int32_t top = 150)
        : plat::Form(kind)
    {
        setClientSize(width, height);
        setPosition(left, top);
    }
    uint32_t fill = 0xFF0000; // 0xRRGGBB
    bool consumeKeys = false;
    bool allowClose = true;
    int paints = 0;
    int timers = 0;
    std::vector<std::string> seen;
    struct Move {
        int32_t x, y;
        plat::ShiftState shift;
    };
    std::vector<Move> moves;

    void FormPaint() override
    {
        ++paints;
        fillRect({0, 0, clientWidth(), clientHeight()}, fill);
    }
    void fillRect(const TRect& r, uint32_t rgb)
    {
        const PixelSurface* s = surface();
        for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, s->height); ++y)
            for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, s->width); ++x) {
                uint8_t* p = s->row(y) + 3 * x;
                p[0] = rgb & 0xFF; // blue first in memory
                p[1] = (rgb >> 8) & 0xFF;
                p[2] = (rgb >> 16) & 0xFF;
            }
    }
    void FormKeyDown(uint16_t& key, plat::ShiftState) override
    {
        seen.push_back("down " + std::to_string(key));
        if (consumeKeys)
            key = 0;
    }
    void FormKeyUp(uint16_t& key, plat::ShiftState) override { seen.push_back("up " + std::to_string(key)); }
    void FormKeyPress(char& key) override { seen.push_back(std::string("char ") + key); }
    void FormMouseDown(plat::MouseButton b, plat::ShiftState s, int32_t x, int32_t y) override
    {
        seen.push_back(std::string("press ") + buttonName(b) + " " + at(x, y) + " held " + heldButtons(s));
    }
    void FormMouseUp(plat::MouseButton b, plat::ShiftState s, int32_t x, int32_t y) override
    {
        seen.push_back(std::string("release ") + buttonName(b) + " " + at(x, y) + " held " + heldButtons(s));
    }
    void FormMouseMove(plat::ShiftState s, int32_t x, int32_t y) override { moves.push_back({x, y, s}); }
    void FormDeactivate() override { seen.push_back("deactivate"); }
    void FormCloseQuery(bool& canClose) override
    {
        seen.push_back("close?");
        canClose = allowClose;
    }
    void timerTimer() override { ++timers; }

    bool saw(const std::string& what) const { return std::find(seen.begin(), seen.end(), what) != seen.end(); }
    int count(const std::string& what) const { return static_cast<int>(std::count(seen.begin(), seen.end(), what)); }
    // Key and character events only: a desktop may add others.
    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        for (const std::string& s : seen)
            if (s.rfind("down ", 0) == 0 || s.rfind("up ", 0) == 0 || s.rfind("char ", 0) == 0)
                out.push_back(s);
        return out;
    }
    std::vector<std::string> buttons() const
    {
        std::vector<std::string> out;
        for (const std::string& s : seen)
            if (s.rfind("press ", 0) == 0 || s.rfind("release ", 0) == 0)
                out.push_back(s);
        return out;
    }
    bool showsOnScreen(int32_t x, int32_t y, uint32_t rgb) { return driver().screenPixel(*this, x, y) == rgb; }
};

class Contract : public ::testing::Test {
  protected:
    void SetUp() override { driver().setUp(); }
    void TearDown() override { driver().tearDown(); }
};

class Forms : public Contract {};
class Presenting : public Contract {};
class Timers : public Contract {};
class Keys : public Contract {};
class Mouse : public Contract {};
class Focus : public Contract {};
class Files : public Contract {};
class Clock : public Contract {};

// ============================================================== forms

TEST_F(Forms, ThePictureIsClientSizedWithAlignedRowsAndNeverEmpty)
{
    ProbeForm f;
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.left(), 200);
    EXPECT_EQ(f.top(), 150);
    struct Case {
        int32_t width, height;
        int32_t expectedWidth, expectedHeight, pitch;
    };
    const Case cases[] = {
        {981, 290, 981, 290, 2944}, // 981 * 3 rounded up to 4 bytes
        {3, 2, 3, 2, 12},
        {1, 1, 1, 1, 4},
        {0, -4, 1, 1, 4}, // never empty
    };
    for (const Case& c : cases) {
        f.setClientSize(c.width, c.height);
        const PixelSurface* s = f.surface();
        EXPECT_EQ(s->width, c.expectedWidth) << c.width;
        EXPECT_EQ(s->height, c.expectedHeight) << c.height;
        EXPECT_EQ(s->pitch, c.pitch) << c.width;
        EXPECT_EQ(f.clientWidth(), c.expectedWidth);
        EXPECT_EQ(f.clientHeight(), c.expectedHeight);
        EXPECT_EQ(f.width(), c.expectedWidth * f.pixelScale());
        // The last byte belongs to the picture (the sanitizer build sees it).
        s->row(s->height - 1)[s->width * 3 - 1] = 0x7F;
    }
}

TEST_F(Forms, ACloseRequestAsksTheFormWhichMayRefuseAndClosingOnlyHides)
{
    ProbeForm f;
    driver().showFocused(f);
    ASSERT_TRUE(f.visible());

    f.allowClose = false;
    driver().closeRequest(f);
    ASSERT_TRUE(pumpUntil([&] { return f.saw("close?"); }));
    settle(100);
    EXPECT_TRUE(f.visible()) << "the form refused";

    f.allowClose = true;
    driver().closeRequest(f);
    EXPECT_TRUE(pumpUntil([&] { return !f.visible(); }));
    // Asked once per request on Windows and headless; SDL adds a quit event
    // of its own when the window closing is its only one, and that asks the
    // main form again. Asking twice is harmless (the answer is the same);
    // never asking is not.
    EXPECT_GE(f.count("close?"), 2) << testing::PrintToString(f.seen);

    // Closed is hidden, not destroyed: the form shows again.
    f.fill = 0x00FF00;
    driver().showFocused(f);
    EXPECT_TRUE(f.visible());
    EXPECT_TRUE(pumpUntil([&] { return f.showsOnScreen(10, 10, 0x00FF00); }));
    f.hide();
    EXPECT_FALSE(f.visible());
}

// ============================================================== paint and present

TEST_F(Presenting, ShowingPaintsOnceAndTheMarkedPartsReachTheScreenInTheirColours)
{
    ProbeForm f(plat::FormKind::Main, 64, 48, 200, 150);
    f.fill = 0xFF0000;
    driver().showFocused(f);
    ASSERT_TRUE(pumpUntil([&] { return f.showsOnScreen(3, 3, 0xFF0000); }))
        << std::hex << driver().screenPixel(f, 3, 3);
    EXPECT_TRUE(f.showsOnScreen(63, 47, 0xFF0000));
    settle(100);
    EXPECT_EQ(f.paints, 1) << "a picture that is not lost is not painted again";

    // Three different bytes show that blue, green and red keep their places.
    const uint32_t mark = 0x3366CC;
    f.fillRect({30, 10, 40, 20}, mark);
    f.markDirty({30, 10, 40, 20});
    EXPECT_TRUE(pumpUntil([&] { return f.showsOnScreen(30, 10, mark); }))
        << std::hex << driver().screenPixel(f, 30, 10);
    EXPECT_TRUE(f.showsOnScreen(39, 19, mark));
    EXPECT_TRUE(f.showsOnScreen(40, 19, 0xFF0000)) << "the right edge is not part of the rectangle";
    EXPECT_TRUE(f.showsOnScreen(29, 10, 0xFF0000));
    EXPECT_EQ(f.paints, 1) << "marking is not losing";
}

TEST_F(Presenting, ANewClientSizeRepaintsAndAMarkBeyondThePictureIsClipped)
{
    ProbeForm f(plat::FormKind::Main, 64, 48, 220, 160);
    driver().showFocused(f);
    ASSERT_TRUE(pumpUntil([&] { return f.showsOnScreen(3, 3, 0xFF0000); }));
    const int paintsBefore = f.paints;

    f.fill = 0x0000FF;
    f.setClientSize(80, 30);
    EXPECT_TRUE(pumpUntil([&] { return f.showsOnScreen(0, 0, 0x0000FF) && f.showsOnScreen(79, 29, 0x0000FF); }))
        << std::hex << driver().screenPixel(f, 79, 29);
    EXPECT_EQ(f.paints, paintsBefore + 1);

    // A rectangle reaching past the picture shows the part inside it.
    f.fillRect({0, 10, 20, 30}, 0x00FF00);
    f.markDirty({-5, 10, 20, 400});
    EXPECT_TRUE(pumpUntil([&] { return f.showsOnScreen(0, 29, 0x00FF00) && f.showsOnScreen(19, 10, 0x00FF00); }));
    EXPECT_TRUE(f.showsOnScreen(20, 10, 0x0000FF));
}

// ============================================================== timers

TEST_F(Timers, RunFromTheMessagePassOfVisibleFormsAndAWaitEndsForThem)
{
    ProbeForm f;
    driver().showFocused(f);

    f.startTimer(30);
    const uint32_t t0 = plat::timeGetTime();
    while (f.timers == 0 && plat::timeGetTime() - t0 < 2000) {
        plat::waitForInput(100);
        plat::processMessages();
    }
    const uint32_t waited = plat::timeGetTime() - t0;
    EXPECT_EQ(f.timers, 1);
    EXPECT_GE(waited, 25u);
    EXPECT_LT(waited, 90u) << "the wait ended for the timer, not after its own 100 ms";

    // Repeated: about one call per interval, never a burst to catch up.
    f.timers = 0;
    settle(200);
    EXPECT_GE(f.timers, 3);
    EXPECT_LE(f.timers, 7);

    f.stopTimer();
    f.timers = 0;
    settle(100);
    EXPECT_EQ(f.timers, 0) << "stopped";

    // A hidden form's timer waits until the form is shown again.
    f.hide();
    f.startTimer(10);
    settle(80);
    EXPECT_EQ(f.timers, 0) << "hidden";
    f.stopTimer();
}

// ============================================================== keys

TEST_F(Keys, ArriveByTheUsCodeOfThePhysicalKeyDownThenUp)
{
    ProbeForm f;
    driver().showFocused(f);
    f.consumeKeys = true; // no characters here
    const uint16_t codes[] = {'Z',    'A',      '7',       vk::Shift,      vk::PageUp,
                              vk::F6, vk::Left, vk::Comma, vk::Apostrophe, vk::Space};
    for (uint16_t code : codes) {
        f.seen.clear();
        driver().key(f, code, true);
        driver().key(f, code, false);
        pumpUntil([&] { return f.keys().size() >= 2; }, 2000);
        const std::string n = std::to_string(code);
        EXPECT_EQ(f.keys(), (std::vector<std::string>{"down " + n, "up " + n})) << code;
    }
}

TEST_F(Keys, OnlyAKeyTheFormLeavesAloneMakesItsCharacter)
{
    ProbeForm f;
    driver().showFocused(f);
    struct Case {
        uint16_t code;
        bool consume;
        char character; // 0: none
    };
    const Case cases[] = {
        {'A', false, 'A'},       {'A', true, 0},     {'7', false, '7'},     {vk::Comma, false, ','},
        {vk::Space, false, ' '}, {vk::F1, false, 0}, {vk::Shift, false, 0}, {vk::Left, false, 0},
        {'Q', true, 0},          {'Q', false, 'Q'},
    };
    for (const Case& c : cases) {
        f.seen.clear();
        f.consumeKeys = c.consume;
        driver().key(f, c.code, true);
        driver().key(f, c.code, false);
        pumpUntil([&] { return f.saw("up " + std::to_string(c.code)); }, 2000);
        settle(30); // a character of its own may trail the key
        const std::string n = std::to_string(c.code);
        std::vector<std::string> expected{"down " + n};
        if (c.character)
            expected.push_back(std::string("char ") + c.character);
        expected.push_back("up " + n);
        // Windows gives the character typed (a lower-case letter without
        // Shift), the other backends the key's label (upper case); the
        // program takes only the fact that a character came.
        std::vector<std::string> got = f.keys();
        for (std::string& s : got)
            if (s.rfind("char ", 0) == 0)
                s.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        EXPECT_EQ(got, expected) << c.code << (c.consume ? " consumed" : " left alone");
    }
}

TEST_F(Keys, LabelsAreTheUsLayoutsUnshiftedCharacters)
{
    // Every test desktop types with a US layout.
    const std::pair<int32_t, uint8_t> cases[] = {
        {'A', 'A'},
        {'Z', 'Z'},
        {'0', '0'},
        {vk::Comma, ','},
        {vk::Period, '.'},
        {vk::Slash, '/'},
        {vk::Apostrophe, '\''},
        {vk::LeftBracket, '['},
        {vk::Equals, '='},
        {vk::Space, ' '},
        {vk::F1, 0},
        {vk::Shift, 0},
        {vk::Left, 0},
        {0, 0},
        {300, 0},
    };
    for (auto [code, ch] : cases)
        EXPECT_EQ(plat::keyLabelChar(code), ch) << code;
}

// ============================================================== mouse

TEST_F(Mouse, ButtonsArriveAtTheirClientPixelWithTheButtonHeld)
{
    ProbeForm f(plat::FormKind::Main, 200, 100, 300, 200);
    driver().showFocused(f);
    for (plat::MouseButton b : {plat::MouseButton::Left, plat::MouseButton::Right, plat::MouseButton::Middle}) {
        f.seen.clear();
        driver().mouseMove(f, 20, 30);
        driver().mouseButton(f, b, true, 20, 30);
        driver().mouseButton(f, b, false, 20, 30);
        pumpUntil([&] { return f.buttons().size() >= 2; }, 2000);
        const std::string name = buttonName(b);
        EXPECT_EQ(f.buttons(), (std::vector<std::string>{"press " + name + " 20,30 held " + name,
                                                         "release " + name + " 20,30 held -"}));
    }
}

TEST_F(Mouse, AHeldButtonKeepsThePointerOutsideTheWindow)
{
    ProbeForm f(plat::FormKind::Main, 200, 100, 300, 200);
    driver().showFocused(f);
    f.seen.clear();
    driver().mouseMove(f, 50, 50);
    driver().mouseButton(f, plat::MouseButton::Left, true, 50, 50);
    ASSERT_TRUE(pumpUntil([&] { return f.buttons().size() >= 1; }));
    f.moves.clear();
    driver().mouseMove(f, -40, 60);
    auto heldOutside = [&] {
        return std::any_of(f.moves.begin(), f.moves.end(), [](const ProbeForm::Move& m) {
            return m.x == -40 && m.y == 60 && (m.shift & plat::ssLeft);
        });
    };
    EXPECT_TRUE(pumpUntil(heldOutside)) << "moves left of the window keep their sign while the button is held";
    EXPECT_EQ(plat::cursorPos(), f.clientToScreen({-40, 60}));
    driver().mouseButton(f, plat::MouseButton::Left, false, -40, 60);
    pumpUntil([&] { return f.buttons().size() >= 2; }, 2000);
    EXPECT_EQ(f.buttons(), (std::vector<std::string>{"press L 50,50 held L", "release L -40,60 held -"}));
}

// ============================================================== focus

TEST_F(Focus, ADialogTakesTheFocusAPopUpNeverDoesAndTheApplicationStaysActive)
{
    ProbeForm main(plat::FormKind::Main, 200, 100, 100, 100);
    driver().showFocused(main);
    ProbeForm dialog(plat::FormKind::Dialog, 120, 80, 150, 120);
    ProbeForm popup(plat::FormKind::Popup, 80, 60, 400, 100);
    popup.fill = 0x00FF00;
    ASSERT_TRUE(plat::appIsActive());

    // Polled on every pass, as the program's loop does: the focus moving
    // between two of our windows never makes the application inactive.
    bool everInactive = false;
    auto activeAnd = [&](const std::function<bool()>& done) {
        return [&, done] {
            everInactive |= !plat::appIsActive();
            return done();
        };
    };
    main.seen.clear();
    dialog.show();
    ASSERT_TRUE(pumpUntil(activeAnd([&] { return dialog.active(); })));
    EXPECT_FALSE(main.active());
    EXPECT_TRUE(main.saw("deactivate"));

    popup.show();
    ASSERT_TRUE(pumpUntil(activeAnd([&] { return popup.showsOnScreen(5, 5, 0x00FF00); })));
    settle(200);
    EXPECT_FALSE(popup.active());
    EXPECT_TRUE(dialog.active()) << "keys must keep going to the window that opened the pop-up";
    popup.hide();

    // Hiding the focused window hands the focus back to the main window.
    dialog.hide();
    EXPECT_TRUE(pumpUntil(activeAnd([&] { return main.active(); })));
    EXPECT_FALSE(everInactive);
    EXPECT_TRUE(plat::appIsActive());
}

TEST_F(Focus, AFormThatItsOwnFormShowHidesStaysHiddenAndTakesNoFocus)
{
    ProbeForm main(plat::FormKind::Main, 200, 100, 100, 100);
    driver().showFocused(main);
    ASSERT_TRUE(pumpUntil([&] { return main.active(); }));

    // A dialog that decides in its FormShow not to appear after all.
    struct Refusing : ProbeForm {
        Refusing() : ProbeForm(plat::FormKind::Dialog, 120, 80, 150, 120) {}
        bool refuse = true;
        int shows = 0;
        void FormShow() override
        {
            ++shows;
            if (refuse)
                hide();
        }
    } dialog;
    main.seen.clear();
    dialog.show();
    settle(200);
    EXPECT_EQ(dialog.shows, 1);
    EXPECT_FALSE(dialog.visible());
    EXPECT_FALSE(dialog.active());
    EXPECT_TRUE(main.active()) << "the focus stays with the window that had it";
    EXPECT_FALSE(main.saw("deactivate"));
    EXPECT_TRUE(plat::appIsActive());

    // Shown again with its FormShow content, it appears and takes the focus.
    dialog.refuse = false;
    dialog.show();
    EXPECT_TRUE(pumpUntil([&] { return dialog.active(); }));
    EXPECT_EQ(dialog.shows, 2);
    EXPECT_TRUE(dialog.visible());
}

TEST_F(Focus, AnotherProgramTakingTheFocusDeactivatesTheApplicationOnceTheDebounceRunsOut)
{
    ProbeForm f;
    driver().showFocused(f);
    ASSERT_TRUE(plat::appIsActive());
    uint32_t lastFocused = plat::timeGetTime();
    f.seen.clear();
    driver().focusAway();

    // The loss is seen at once by the form; the application counts as
    // active until the focus has been gone from all our windows for the
    // debounce (it may be moving between two of them). Measured from the
    // last pass that saw our window focused, so that a test machine
    // stalling this process for longer is not taken for a fault.
    bool activeWhenLost = false;
    uint32_t lostAt = 0;
    ASSERT_TRUE(pumpUntil([&] {
        const uint32_t now = plat::timeGetTime();
        const bool focused = f.active();
        const bool active = plat::appIsActive();
        if (focused)
            lastFocused = now;
        if (!f.saw("deactivate"))
            return false;
        activeWhenLost = active;
        lostAt = now;
        return true;
    })) << "the form never heard that it lost the focus";
    EXPECT_EQ(activeWhenLost, lostAt - lastFocused < plat::core::inactiveAfterMs)
        << "focus last seen " << lostAt - lastFocused << " ms before";

    // A wait without limit ends when the debounce runs out: the program
    // must then see itself inactive and let go of held notes.
    const uint32_t t0 = plat::timeGetTime();
    while (plat::appIsActive() && plat::timeGetTime() - t0 < 1000) {
        plat::waitForInput(plat::noWaitLimit);
        plat::processMessages();
    }
    const uint32_t waited = plat::timeGetTime() - t0;
    EXPECT_FALSE(plat::appIsActive());
    EXPECT_FALSE(f.active());
    EXPECT_LE(waited, plat::core::inactiveAfterMs + 250);
}

TEST_F(Focus, MinimisingDeactivatesTheApplicationAndRestoringShowsThePictureAgain)
{
    ProbeForm f(plat::FormKind::Main, 90, 70, 250, 250);
    f.fill = 0x00FF00;
    driver().showFocused(f);
    ASSERT_TRUE(pumpUntil([&] { return f.showsOnScreen(45, 35, 0x00FF00); }));
    ASSERT_TRUE(plat::appIsActive());
    f.seen.clear();

    // Inactive, so the program lets go of held keys. (The window itself
    // hears FormDeactivate on SDL and headless but not on Windows under
    // Wine; no form of the program relies on it when minimised.)
    plat::appMinimize();
    EXPECT_TRUE(pumpUntil([] { return !plat::appIsActive(); }));
    EXPECT_TRUE(pumpUntil([&] { return driver().looksMinimised(f); }));
    EXPECT_TRUE(f.visible()) << "a minimised form is still a shown form";
    settle(200); // a user restores it later, not while it is being minimised

    driver().restore(f);
    EXPECT_TRUE(pumpUntil([&] { return f.active() && plat::appIsActive(); }));
    EXPECT_FALSE(driver().looksMinimised(f));
    EXPECT_TRUE(pumpUntil([&] { return f.showsOnScreen(45, 35, 0x00FF00); }));
}

// ============================================================== files

TEST_F(Files, NestedFoldersAreMadeAndFoundWritableAndTheProbeLeavesNothing)
{
    TempFolder tmp("contract");
    ASSERT_FALSE(tmp.path().empty());
    const AnsiString deep = plat::joinPath(plat::joinPath(plat::joinPath(tmp.path(), "one"), "two"), "three");
    EXPECT_FALSE(plat::isFolderWritable(deep)) << "not there yet";
    ASSERT_TRUE(plat::makeFolders(deep));
    EXPECT_TRUE(fs::is_directory(fs::path(deep)));
    EXPECT_TRUE(plat::isFolderWritable(deep));
    EXPECT_TRUE(plat::makeFolders(deep)) << "already there";
    EXPECT_TRUE(fs::is_empty(fs::path(deep))) << "the probe leaves nothing behind";

    const AnsiString plain = plat::joinPath(tmp.path(), "plain");
    ASSERT_TRUE(TempFolder::write(plain, "x"));
    EXPECT_FALSE(plat::isFolderWritable(plain)) << "a file is no folder";
    EXPECT_FALSE(plat::makeFolders(plain));
    EXPECT_FALSE(plat::makeFolders(plat::joinPath(plain, "below")));
    EXPECT_FALSE(plat::isFolderWritable(""));
}

TEST_F(Files, PathsJoinWithOneSeparatorAndReachTheFile)
{
    TempFolder tmp("contract");
    ASSERT_FALSE(tmp.path().empty());
    EXPECT_EQ(plat::joinPath("", "options.cfg"), "options.cfg");
    EXPECT_EQ(plat::joinPath(tmp.path() + "/", "options.cfg"), tmp.path() + "/options.cfg");
    const AnsiString joined = plat::joinPath(tmp.path(), "options.cfg");
    ASSERT_TRUE(TempFolder::write(joined, "a"));
    EXPECT_TRUE(fs::exists(fs::path(tmp.path()) / "options.cfg"));
}

TEST_F(Files, ReplacingAFileSwapsItWhole)
{
    TempFolder tmp("contract");
    ASSERT_FALSE(tmp.path().empty());
    const AnsiString from = plat::joinPath(tmp.path(), "options.cfg.new");
    const AnsiString to = plat::joinPath(tmp.path(), "options.cfg");
    ASSERT_TRUE(TempFolder::write(to, "old"));
    ASSERT_TRUE(TempFolder::write(from, "new contents"));
    ASSERT_TRUE(plat::replaceFile(from, to));
    EXPECT_FALSE(TempFolder::exists(from));
    EXPECT_EQ(TempFolder::read(to), "new contents");
    EXPECT_FALSE(plat::replaceFile(from, to)) << "nothing left to move";
    EXPECT_EQ(TempFolder::read(to), "new contents");

    // Onto a name that does not exist yet.
    const AnsiString fresh = plat::joinPath(tmp.path(), "fresh.cfg");
    ASSERT_TRUE(TempFolder::write(from, "first"));
    ASSERT_TRUE(plat::replaceFile(from, fresh));
    EXPECT_EQ(TempFolder::read(fresh), "first");
}

// ============================================================== clock

TEST_F(Clock, BothClocksFollowSleeping)
{
    plat::timeBeginPeriod(1);
    const uint32_t t0 = plat::timeGetTime(), k0 = plat::GetTickCount();
    plat::Sleep(40);
    const uint32_t dt = plat::timeGetTime() - t0, dk = plat::GetTickCount() - k0;
    plat::timeEndPeriod(1);
    EXPECT_GE(dt, 39u);
    EXPECT_LT(dt, 1000u);
    EXPECT_GE(dk, 20u); // the tick count may step by 16 ms
    EXPECT_LT(dk, 1000u);
}

TEST_F(Clock, AWaitLastsItsLimitOrEndsWhenInputArrives)
{
    ProbeForm f;
    driver().showFocused(f);
    f.consumeKeys = true;
    // Whatever showing the window brought is handled first.
    for (int i = 0; i < 100 && plat::waitForInput(100); ++i)
        plat::processMessages();

    uint32_t t0 = plat::timeGetTime();
    EXPECT_FALSE(plat::waitForInput(30)) << "nothing to wait for";
    EXPECT_GE(plat::timeGetTime() - t0, 25u);
    EXPECT_LT(plat::timeGetTime() - t0, 1000u);

    f.seen.clear();
    driver().keyLater(f, 'Q', 150);
    t0 = plat::timeGetTime();
    const bool arrived = plat::waitForInput(5000);
    const uint32_t waited = plat::timeGetTime() - t0;
    EXPECT_TRUE(arrived);
    EXPECT_GE(waited, 100u);
    EXPECT_LT(waited, 2500u) << "the wait must end with the key, not its time";
    pumpUntil([&] { return f.keys().size() >= 2; }, 2000);
    EXPECT_EQ(f.keys(), (std::vector<std::string>{"down 81", "up 81"}));
}

// ============================================================== MIDI input

// The chosen device's events as they are read ("90 3c 64", "gone"), until
// count have come or timeoutMs have passed, waiting for input between.
std::vector<std::string> midiEvents(size_t count, uint32_t timeoutMs = 3000)
{
    std::vector<std::string> got;
    pumpUntil(
        [&] {
            plat::MidiInEvent e;
            while (plat::midiInRead(e)) {
                char text[16];
                std::snprintf(text, sizeof text, "%02x %02x %02x", e.message & 0xFF, (e.message >> 8) & 0xFF,
                              (e.message >> 16) & 0xFF);
                got.push_back(e.source != plat::MidiInSource::ChosenDevice ? "another source" : e.gone ? "gone" : text);
            }
            return got.size() >= count;
        },
        timeoutMs);
    return got;
}

class MidiInput : public Contract {
  protected:
    void TearDown() override
    {
        plat::midiInCloseAll();
        while (plat::midiInRead(leftOver)) {
        }
        Contract::TearDown();
    }
    plat::MidiInEvent leftOver;
};

using Events = std::vector<std::string>;

// What a chosen device plays comes in order, channel messages alone; closing
// it says "gone" after its last message, and so does the device vanishing.
TEST_F(MidiInput, OpenAMessageInGoneCloseInOrder)
{
    const int32_t device = driver().midiInputDevice();
    if (device >= 0) {
        ASSERT_EQ(plat::midiInOpen(device), plat::midiResultOk);
        driver().midiInputPlays({0xF8});
        driver().midiInputPlays({0x90, 60, 100});
        driver().midiInputPlays({0xFE});
        driver().midiInputPlays({0x80, 60, 0});
        EXPECT_EQ(midiEvents(2), (Events{"90 3c 64", "80 3c 00"}));
        plat::midiInClose();
        EXPECT_EQ(midiEvents(1), Events{"gone"});
        driver().midiInputPlays({0x90, 62, 100});
        EXPECT_EQ(midiEvents(1, 300), Events{}) << "heard from a device closed";
        ASSERT_EQ(plat::midiInOpen(device), plat::midiResultOk);
    }
    driver().midiInputPlays({0x90, 64, 100});
    EXPECT_EQ(midiEvents(1), Events{"90 40 64"});
    driver().midiInputVanishes();
    EXPECT_EQ(midiEvents(1), Events{"gone"});
}

// A sequencer's clock (48 ticks a second at 120 beats a minute) and active
// sensing never wake the main loop: an idle program stays asleep.
TEST_F(MidiInput, AClockPlayingWakesNothing)
{
    const int32_t device = driver().midiInputDevice();
    if (device >= 0) {
        ASSERT_EQ(plat::midiInOpen(device), plat::midiResultOk);
    }
    // A wake left by the case before ends one wait at most, and is no tick's.
    plat::processMessages();
    plat::waitForInput(0);
    int wakes = 0;
    int ticks = 0;
    const uint32_t start = plat::timeGetTime();
    while (plat::timeGetTime() - start < 500) {
        driver().midiInputPlays({ticks++ % 12 ? uint8_t(0xF8) : uint8_t(0xFE)});
        wakes += plat::waitForInput(20) ? 1 : 0;
    }
    EXPECT_EQ(wakes, 0) << "in " << ticks << " ticks";
    // A note still does.
    driver().midiInputPlays({0x90, 60, 100});
    EXPECT_TRUE(plat::waitForInput(2000));
    EXPECT_EQ(midiEvents(1), Events{"90 3c 64"});
}

} // namespace
