// The Windows backend against the real user32, gdi32 and winmm (run under
// Wine by run.sh). Windows get their input as posted messages here; the
// smoke test drives real key presses and clicks.
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/Keys.h"
#include "platform/MidiDevices.h"
#include "platform/Time.h"
#include "platform/win32/UsKeyboard.h"
#include "platform/win32/Win32Desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ============================================================== glyphs

TEST(GdiFonts, HeightsAreWindowsTextMetricsOfTahoma)
{
    struct Case {
        int32_t em;
        bool bold;
        int32_t ascent, height;
    };
    const Case cases[] = {{10, false, 10, 12}, {11, false, 11, 13}, {17, true, 17, 21}, {20, false, 20, 24}};
    for (const Case& c : cases) {
        plat::FontMetrics m;
        ASSERT_TRUE(plat::fontMetrics("Tahoma", c.em, c.bold, m)) << c.em;
        EXPECT_EQ(m.ascent, c.ascent) << c.em;
        EXPECT_EQ(m.ascent + m.descent, c.height) << c.em;
    }
}

bool onlyFullOrEmpty(const plat::GlyphImage& g)
{
    for (uint8_t v : g.coverage)
        if (v != 0 && v != 255)
            return false;
    return true;
}

TEST(GdiFonts, SmallTextIsOneBitAndLargeTextIsSmoothed)
{
    plat::GlyphImage small, large;
    ASSERT_TRUE(plat::renderGlyph("Tahoma", 11, false, 'a', small));
    ASSERT_TRUE(plat::renderGlyph("Tahoma", 20, false, 'a', large));
    EXPECT_TRUE(small.mono);
    EXPECT_TRUE(onlyFullOrEmpty(small));
    EXPECT_FALSE(large.mono);
    EXPECT_FALSE(onlyFullOrEmpty(large));
    // 'a' sits on the baseline and reaches about half an em above it.
    for (const plat::GlyphImage* g : {&small, &large}) {
        ASSERT_GT(g->width, 0);
        EXPECT_EQ(g->coverage.size(), static_cast<size_t>(g->width * g->rows));
        EXPECT_EQ(g->top - g->rows, 0);
        EXPECT_GE(g->advance, g->width);
    }
    EXPECT_GT(large.rows, small.rows);
}

TEST(GdiFonts, SpaceHasAnAdvanceAndNoPixels)
{
    plat::GlyphImage g;
    ASSERT_TRUE(plat::renderGlyph("Tahoma", 11, false, ' ', g));
    EXPECT_GT(g.advance, 0);
    EXPECT_TRUE(g.coverage.empty());
}

TEST(GdiFonts, EightBitTextIsWindows1252)
{
    // 0x80 is the euro sign in Windows-1252, not a control code.
    plat::GlyphImage euro, e;
    ASSERT_TRUE(plat::renderGlyph("Tahoma", 20, false, 0x80, euro));
    ASSERT_TRUE(plat::renderGlyph("Tahoma", 20, false, 'e', e));
    EXPECT_GT(euro.width, 0);
    EXPECT_GT(euro.rows, e.rows); // a capital-height sign, taller than 'e'
}

TEST(GdiFonts, ImpossibleSizesAreRefused)
{
    plat::FontMetrics m;
    plat::GlyphImage g;
    EXPECT_FALSE(plat::fontMetrics("Tahoma", 0, false, m));
    EXPECT_FALSE(plat::renderGlyph("Tahoma", -3, false, 'a', g));
}

// ============================================================== keys

namespace vk = plat::vk;

TEST(Keys, TheTypingAreaIsNamedByPlaceNotByLayout)
{
    // lParam of a key message: scan code in bits 16-23, extended flag bit 24.
    auto lParam = [](uint32_t scan, bool extended) { return scan << 16 | (extended ? 1u << 24 : 0u) | 1u; };
    struct Case {
        uint32_t reported, scan;
        bool extended;
        int32_t expected;
    };
    const Case cases[] = {
        {'Z', 0x15, false, 'Y'},               // German layout: Z printed where US has Y
        {'Q', 0x1E, false, 'A'},               // French layout: Q printed where US has A
        {vk::Comma, 0x32, false, 'M'},         // French: the comma key sits at US M
        {VK_LEFT, 0x4B, true, VK_LEFT},        // arrows are extended keys
        {VK_NUMPAD4, 0x4B, false, VK_NUMPAD4}, // the numeric pad is not the typing area
        {VK_SHIFT, 0x36, false, VK_SHIFT},
        {VK_F1, 0x3B, false, VK_F1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::keyMessageVirtualKey(c.reported, lParam(c.scan, c.extended)), c.expected) << c.scan;
}

TEST(Keys, LabelsAreTheLayoutsUnshiftedCharacters)
{
    // The test machine types with a US layout.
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
        {vk::RightBracket, ']'},
        {vk::Space, ' '},
        {vk::F1, 0},
        {vk::Shift, 0},
        {vk::Left, 0},
        {0, 0},
        {300, 0},
    };
    for (auto [vk, ch] : cases)
        EXPECT_EQ(plat::keyLabelChar(vk), ch) << vk;
}

// ============================================================== files

class Folders : public ::testing::Test {
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("kelvara-win32-" + std::to_string(::GetCurrentProcessId()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(Folders, NestedFoldersAreMadeAndFoundWritable)
{
    const AnsiString top = root.string();
    const AnsiString deep = plat::joinPath(plat::joinPath(top, "one"), "two/three");
    EXPECT_FALSE(plat::isFolderWritable(deep));
    ASSERT_TRUE(plat::makeFolders(deep));
    EXPECT_TRUE(fs::is_directory(fs::path(deep)));
    EXPECT_TRUE(plat::isFolderWritable(deep));
    EXPECT_TRUE(plat::makeFolders(deep)); // already there
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(fs::path(deep)));
}

TEST_F(Folders, ReplacingAFileSwapsItWhole)
{
    ASSERT_TRUE(plat::makeFolders(root.string()));
    const AnsiString from = plat::joinPath(root.string(), "options.cfg.new");
    const AnsiString to = plat::joinPath(root.string(), "options.cfg");
    std::ofstream(to) << "old";
    std::ofstream(from) << "new contents";
    ASSERT_TRUE(plat::replaceFile(from, to));
    EXPECT_FALSE(fs::exists(fs::path(from)));
    std::ifstream in(to);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new contents");
    EXPECT_FALSE(plat::replaceFile(from, to)); // nothing left to move
}

TEST(Files, PathsAreWindowsPaths)
{
    EXPECT_EQ(plat::joinPath("C:\\Kelvara", "Help"), "C:\\Kelvara\\Help");
    EXPECT_EQ(plat::joinPath("C:\\", "options.cfg"), "C:\\options.cfg");
    EXPECT_EQ(plat::joinPath("", "options.cfg"), "options.cfg");

    // The program folder is where this executable lies.
    const AnsiString folder = plat::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    EXPECT_TRUE(fs::exists(fs::path(plat::joinPath(folder, "win32_tests.exe"))));

    const AnsiString config = plat::userConfigFolder();
    ASSERT_GT(config.size(), 8u);
    EXPECT_EQ(config.substr(config.size() - 8), "\\Kelvara");
    EXPECT_EQ(plat::installedDataFolder(), ""); // no installed layout around the test program
}

// ============================================================== MIDI and time

TEST(Midi, DevicesAndTheMapperAnswerOrRefuseCleanly)
{
    const int32_t n = plat::midiOutNumDevs();
    ASSERT_GE(n, 0);
    AnsiString name;
    for (int32_t id = 0; id < n; ++id) {
        if (plat::midiOutDeviceName(id, name)) {
            EXPECT_LE(name.size(), 31u);
        }
    }
    EXPECT_FALSE(plat::midiOutDeviceName(-1, name));
    EXPECT_FALSE(plat::midiOutDeviceName(n, name));

    plat::MidiHandle h = 99;
    EXPECT_NE(plat::midiOutOpen(h, n + 5), 0u);
    EXPECT_EQ(h, 0);
    // Sending on no device is refused without harm.
    EXPECT_NE(plat::midiOutShortMsg(0, 0x643C90), 0u);

    if (plat::midiOutOpen(h, plat::midiMapperId) == 0) {
        EXPECT_NE(h, 0);
        EXPECT_EQ(plat::midiOutShortMsg(h, 0x003C90), 0u);
        EXPECT_EQ(plat::midiOutReset(h), 0u);
        EXPECT_EQ(plat::midiOutClose(h), 0u);
    } else {
        EXPECT_EQ(h, 0);
    }
}

TEST(Time, ClocksFollowSleeping)
{
    plat::timeBeginPeriod(1);
    const uint32_t t0 = plat::timeGetTime(), k0 = plat::GetTickCount();
    plat::Sleep(40);
    const uint32_t dt = plat::timeGetTime() - t0, dk = plat::GetTickCount() - k0;
    plat::timeEndPeriod(1);
    EXPECT_GE(dt, 35u);
    EXPECT_LT(dt, 1000u);
    EXPECT_GE(dk, 20u); // the tick count may step by 16 ms
    EXPECT_LT(dk, 1000u);
}

// ============================================================== windows

struct TestForm : plat::Form {
    explicit TestForm(plat::FormKind kind = plat::FormKind::Main) : plat::Form(kind) {}
    std::vector<std::string> seen;
    bool consumeKeys = true;
    bool allowClose = true;
    int paints = 0, timers = 0;
    void FormPaint() override { ++paints; }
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
        seen.push_back("press " + std::to_string(static_cast<int>(b)) + " " + std::to_string(s) + " " +
                       std::to_string(x) + "," + std::to_string(y));
    }
    void FormMouseMove(plat::ShiftState, int32_t x, int32_t y) override
    {
        seen.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void FormCloseQuery(bool& canClose) override
    {
        seen.push_back("close?");
        canClose = allowClose;
    }
    void timerTimer() override { ++timers; }
    HWND hwnd() const { return ::FindWindowExA(nullptr, nullptr, "KelvaraForm", caption.c_str()); }
    std::string caption;
};

class Windows : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(plat::appInitialize()); }
    // Enough passes for posted messages and the characters they make.
    static void pump()
    {
        for (int i = 0; i < 5; ++i) {
            plat::processMessages();
            plat::Sleep(2);
        }
    }
    static void name(TestForm& f, const std::string& caption)
    {
        f.caption = caption;
        f.setCaption(caption);
    }
};

TEST_F(Windows, ThePictureIsClientSizedWithAlignedRows)
{
    TestForm f;
    f.setClientSize(981, 290);
    const PixelSurface* s = f.surface();
    EXPECT_EQ(s->width, 981);
    EXPECT_EQ(s->height, 290);
    EXPECT_EQ(s->pitch, 2944);       // 981 * 3 rounded up to 4 bytes
    s->row(289)[981 * 3 - 1] = 0x7F; // the last byte belongs to the picture
    f.setClientSize(0, -4);
    EXPECT_EQ(f.clientWidth(), 1);
    EXPECT_EQ(f.clientHeight(), 1);
}

TEST_F(Windows, ShowingPaintsOnceAndDirtyPartsReachTheScreen)
{
    TestForm f;
    name(f, "present");
    f.setClientSize(40, 30);
    f.setPosition(100, 120);
    EXPECT_EQ(f.left(), 100);
    EXPECT_EQ(f.top(), 120);
    f.show();
    EXPECT_TRUE(f.visible());
    pump();
    EXPECT_EQ(f.paints, 1);

    // Blue-green-red bytes: a red square at (10, 5).
    const PixelSurface* s = f.surface();
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 20; ++x) {
            uint8_t* p = s->row(y) + 3 * x;
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    f.markDirty({10, 5, 20, 15});
    plat::processMessages();
    HWND h = f.hwnd();
    ASSERT_NE(h, nullptr);
    HDC dc = ::GetDC(h);
    EXPECT_EQ(::GetPixel(dc, 12, 7), RGB(255, 0, 0));
    EXPECT_EQ(::GetPixel(dc, 9, 7), RGB(0, 0, 0));
    ::ReleaseDC(h, dc);
    EXPECT_EQ(f.paints, 1);

    f.hide();
    EXPECT_FALSE(f.visible());
    EXPECT_FALSE(::IsWindowVisible(h));
}

TEST_F(Windows, KeysArriveAsUsCodesAndOnlyUnconsumedOnesMakeCharacters)
{
    TestForm f;
    name(f, "keys");
    f.show();
    pump();
    HWND h = f.hwnd();
    ASSERT_NE(h, nullptr);
    // A German keyboard's Z key (scan code 0x15) is the US Y key.
    ::PostMessageA(h, WM_KEYDOWN, 'Z', 0x15 << 16 | 1);
    ::PostMessageA(h, WM_KEYUP, 'Z', 0xC0000001u | 0x15 << 16);
    pump();
    f.consumeKeys = false;
    ::PostMessageA(h, WM_KEYDOWN, 'A', 0x1E << 16 | 1);
    pump();
    const std::vector<std::string> expected = {"down 89", "up 89", "down 65", "char a"};
    EXPECT_EQ(f.seen, expected);
}

TEST_F(Windows, MouseCoordinatesKeepTheirSign)
{
    TestForm f;
    name(f, "mouse");
    f.setClientSize(50, 50);
    f.show();
    pump();
    HWND h = f.hwnd();
    ASSERT_NE(h, nullptr);
    // Moves outside a window that holds the pointer have negative coordinates.
    ::PostMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(7, 9));
    ::PostMessageA(h, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(-5, -7));
    pump();
    const std::vector<std::string> expected = {"press 1 " + std::to_string(plat::ssShift | plat::ssRight) + " 7,9",
                                               "move -5,-7"};
    EXPECT_EQ(f.seen, expected);
}

TEST_F(Windows, CloseRequestsAskTheForm)
{
    TestForm f;
    name(f, "close");
    f.show();
    pump();
    HWND h = f.hwnd();
    ASSERT_NE(h, nullptr);
    f.allowClose = false;
    ::PostMessageA(h, WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(f.visible());
    f.allowClose = true;
    ::PostMessageA(h, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.seen, (std::vector<std::string>{"close?", "close?"}));
    EXPECT_TRUE(::IsWindow(h)); // hidden, not destroyed: the form lives on
}

TEST_F(Windows, TimersRunFromTheMessagePassAndWaitsEndForInput)
{
    TestForm f;
    name(f, "timer");
    f.show();
    pump();
    f.startTimer(30);
    const uint32_t t0 = plat::timeGetTime();
    while (f.timers == 0 && plat::timeGetTime() - t0 < 2000) {
        plat::waitForInput(100);
        plat::processMessages();
    }
    EXPECT_EQ(f.timers, 1);
    EXPECT_GE(plat::timeGetTime() - t0, 25u);
    EXPECT_LT(plat::timeGetTime() - t0, 90u); // the wait ended for the timer, not after 100 ms
    f.stopTimer();

    ::PostMessageA(f.hwnd(), WM_NULL, 0, 0);
    const uint32_t t1 = plat::timeGetTime();
    EXPECT_TRUE(plat::waitForInput(500));
    EXPECT_LT(plat::timeGetTime() - t1, 250u);
    plat::processMessages();
}

TEST_F(Windows, AnEndlessWaitEndsWhenTheApplicationTurnsInactive)
{
    TestForm f;
    name(f, "focus");
    f.show();
    pump();
    ASSERT_TRUE(plat::appIsActive());
    f.hide(); // no window of ours keeps the focus
    plat::processMessages();
    // A thread timer wakes the wait after 2 s should nothing else end it.
    const UINT_PTR backstop = ::SetTimer(nullptr, 0, 2000, nullptr);
    const uint32_t t0 = plat::timeGetTime();
    while (plat::appIsActive() && plat::timeGetTime() - t0 < 3000) {
        plat::waitForInput(plat::noWaitLimit);
        plat::processMessages();
    }
    ::KillTimer(nullptr, backstop);
    EXPECT_FALSE(plat::appIsActive());
    EXPECT_LT(plat::timeGetTime() - t0, 500u); // the debounce's end, not the backstop
}

} // namespace
