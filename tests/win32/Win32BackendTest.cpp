// What only the Windows backend has, against the real user32, gdi32 and
// winmm (run under Wine by run.sh): GDI glyphs, the layout translation of key
// messages through their scan codes, Windows paths and folders, winmm MIDI,
// the modifier bits of mouse messages. What every backend does alike
// (windows, presenting, keys, mouse, focus, timers, files, clock) is the
// platform contract's (tests/platform/contract), which win32_contract_tests
// runs on this backend; the smoke test drives real key presses and clicks.
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/Keys.h"
#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"
#include "platform/Time.h"
#include "platform/midi/Win32MidiInput.h"
#include "platform/win32/UsKeyboard.h"
#include "platform/win32/Win32Desktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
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

// ============================================================== files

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
    // The Music known folder, where saved takes go.
    const AnsiString music = plat::userMusicFolder();
    ASSERT_GT(music.size(), 6u);
    EXPECT_EQ(music.substr(music.size() - 6), "\\Music");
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

TEST(Midi, InputDevicesAnswerOrRefuseCleanly)
{
    const int32_t n = plat::midiInNumDevs();
    ASSERT_GE(n, 0);
    AnsiString name;
    EXPECT_FALSE(plat::midiInDeviceName(-1, name));
    EXPECT_FALSE(plat::midiInDeviceName(n, name));
    EXPECT_NE(plat::midiInOpen(n + 5), 0u);
    EXPECT_NE(plat::midiInOpen(-1), 0u);
    plat::midiInOpenOwnPorts();
    plat::midiInClose();
    plat::midiInCloseAll();
    plat::MidiInEvent event;
    EXPECT_FALSE(plat::midiInRead(event));
}

// The driver calls back on a thread of its own; a thread here stands in for
// it. What the callback queues ends the main thread's wait at once (the wait
// would otherwise last ten seconds) and is read in the order it came; a
// clock and active sensing are not queued.
TEST(Midi, InputFromTheDriversCallbackEndsTheWaitAndIsReadInOrder)
{
    std::thread driver([] {
        ::Sleep(100);
        win32::midiInCallback(nullptr, MIM_OPEN, 0, 0, 0);
        win32::midiInCallback(nullptr, MIM_DATA, 0, 0xF8, 1200);
        win32::midiInCallback(nullptr, MIM_DATA, 0, 0xFE, 1210);
        win32::midiInCallback(nullptr, MIM_DATA, 0, 0x503C90, 1234);
        win32::midiInCallback(nullptr, MIM_LONGDATA, 0, 0, 0);
        win32::midiInCallback(nullptr, MIM_ERROR, 0, 0x123456, 0);
        win32::midiInCallback(nullptr, MIM_DATA, 0, 0x7F40B0, 1300);
        win32::midiInCallback(nullptr, MIM_CLOSE, 0, 0, 0);
    });
    const DWORD start = ::GetTickCount();
    const bool woke = plat::waitForInput(10000);
    const DWORD waited = ::GetTickCount() - start;
    driver.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(waited, 5000u);

    struct Seen {
        bool gone;
        uint32_t message;
    };
    std::vector<Seen> seen;
    plat::MidiInEvent event;
    while (plat::midiInRead(event)) {
        EXPECT_EQ(event.source, plat::MidiInSource::ChosenDevice);
        seen.push_back({event.gone, event.message});
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, 0x503C90u);
    EXPECT_FALSE(seen[0].gone);
    EXPECT_EQ(seen[1].message, 0x7F40B0u);
    EXPECT_FALSE(seen[1].gone);
    EXPECT_TRUE(seen[2].gone);
}

// ============================================================== windows

// The modifier and button bits a mouse message carries in its wParam.
TEST(Windows, MouseMessagesCarryTheirModifierBits)
{
    struct Probe : plat::Form {
        Probe() : plat::Form(plat::FormKind::Main) {}
        std::vector<plat::ShiftState> presses;
        void FormMouseDown(plat::MouseButton, plat::ShiftState s, int32_t, int32_t) override { presses.push_back(s); }
    };
    ASSERT_TRUE(plat::appInitialize());
    Probe f;
    f.setCaption("modifiers");
    f.setClientSize(50, 50);
    f.show();
    plat::processMessages();
    HWND h = ::FindWindowExA(nullptr, nullptr, "KelvaraForm", "modifiers");
    ASSERT_NE(h, nullptr);
    ::PostMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(7, 9));
    ::PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_MBUTTON, MAKELPARAM(7, 9));
    for (int i = 0; i < 5; ++i) {
        plat::processMessages();
        plat::Sleep(2);
    }
    EXPECT_EQ(f.presses, (std::vector<plat::ShiftState>{plat::ssShift | plat::ssRight,
                                                        plat::ssCtrl | plat::ssLeft | plat::ssMiddle}));
    ::ReleaseCapture();
}

} // namespace
