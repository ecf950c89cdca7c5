// What the secondary windows show, asserted as one table of places and
// colours per window: the splash in both modes, the hot-key dialog in both
// schemes with its OK button pressed, the two menus (a checked item, a
// greyed "@" item, a dotted "$" item, a right-aligned shortcut) and the
// instrument grid with the pointer over a name. The colours are those the
// windows' colour tables give; text is probed at its first strokes, so a
// window drawn one pixel off or in another colour fails. Each picture is
// also written under KELVARA_OUT_DIR/windows for a person to look at.
#include "WindowsFixture.h"
#include "gfx/Colour.h"
#include "midi/GeneralMidi.h"
#include "platform/Keys.h"

#include <cstring>
#include <string>

namespace {

using WindowPicturesTest = WindowsTest;
using plat::MouseButton;

struct Probe {
    const char* what;
    int32_t x, y;
    TColor colour;
};

constexpr TColor rgb(int32_t r, int32_t g, int32_t b)
{
    return packColour(r, g, b);
}

// The window's picture as it is now.
Limage grab(const plat::Form& form)
{
    const PixelSurface* s = form.surface();
    Limage copy;
    if (copy.create(s->width, s->height))
        for (int32_t y = 0; y < s->height; ++y)
            std::memcpy(copy.rows[y], s->row(y), static_cast<size_t>(s->width) * 3);
    return copy;
}

void expectProbes(const Limage& picture, std::initializer_list<std::vector<Probe>> tables)
{
    ASSERT_TRUE(picture.isValid());
    for (const auto& table : tables)
        for (const Probe& p : table) {
            ASSERT_TRUE(p.x >= 0 && p.x < picture.width && p.y >= 0 && p.y < picture.height) << p.what;
            EXPECT_EQ(picturePixel(picture, p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
        }
}

// ============================================================== splash

// The splash's background at row y, between the dot band and the fades:
// black from (68, 63, 48) at the top to row 175, then to (61, 79, 86).
const std::vector<Probe> splashProbes = {
    // Frame: black outside, silver at inset 1, black insets 2 to 6.
    {"frame, outer", 0, 0, rgb(0, 0, 0)},
    {"frame, silver inset", 1, 100, rgb(192, 192, 192)},
    {"frame, silver inset right", 538, 135, rgb(192, 192, 192)},
    {"frame, silver inset bottom", 270, 268, rgb(192, 192, 192)},
    {"frame, black inset 2", 2, 100, rgb(0, 0, 0)},
    {"frame, black inset 6", 6, 100, rgb(0, 0, 0)},
    {"frame, black inset 6 right", 533, 100, rgb(0, 0, 0)},
    // Background and the side fades, 161 wide: their white first column
    // leaves the background as it is, the next one darkens it.
    {"background, row 20", 270, 20, rgb(60, 55, 42)},
    {"right fade, first column", 379, 20, rgb(60, 55, 42)},
    {"right fade, second column", 380, 20, rgb(59, 54, 41)},
    {"left fade, last column", 160, 20, rgb(60, 55, 42)},
    {"left fade, next to last column", 159, 20, rgb(59, 54, 41)},
    // Dot band from row 85: 2 x 2 dots of (24, 24, 24) every three pixels.
    {"dot band, between dots", 165, 92, rgb(32, 29, 22)},
    {"dot band, a dot", 166, 92, rgb(56, 53, 46)},
    {"dot band, a dot's second column", 167, 92, rgb(56, 53, 46)},
    {"dot band, between dot rows", 166, 91, rgb(32, 30, 23)},
    // The rings' middle where they cross row 200, on the left.
    {"rings at row 200", 107, 200, rgb(38, 50, 54)},
    // The dome (a disc of radius 61 around (270, 300)) and the black
    // triangle on it: row 247 + i from 270 - i to 270 + i, end excluded.
    {"dome", 240, 262, rgb(61, 79, 86)},
    {"triangle tip row is empty", 270, 247, rgb(61, 79, 86)},
    {"triangle second row, left", 269, 248, rgb(0, 0, 0)},
    {"triangle second row, right", 270, 248, rgb(0, 0, 0)},
    {"beside the triangle's second row", 271, 248, rgb(61, 79, 86)},
    {"triangle base, left", 255, 262, rgb(0, 0, 0)},
    {"triangle base, right", 284, 262, rgb(0, 0, 0)},
    {"left of the base", 254, 262, rgb(61, 79, 86)},
    {"right of the base", 285, 262, rgb(61, 79, 86)},
    // Title, bold, centred at x 134, top at 29: the K's stem.
    {"title: K stem top", 135, 33, rgb(232, 213, 167)},
    {"title: K stem bottom", 135, 45, rgb(232, 213, 167)},
    {"title: K stem, bold", 136, 39, rgb(232, 213, 167)},
    {"left of the title (faded)", 134, 39, rgb(43, 40, 30)},
    {"above the K (faded)", 135, 32, rgb(46, 43, 32)},
    // The address, bold, top at 216, inside the link area 170 .. 370: the
    // ascenders of "kelvara" and of the last "l", above the glow.
    {"address: k ascender", 225, 219, rgb(167, 213, 232)},
    {"address: k ascender, bold", 226, 222, rgb(167, 213, 232)},
    {"address: l ascender", 245, 219, rgb(167, 213, 232)},
    {"address: last l ascender", 354, 219, rgb(167, 213, 232)},
    {"left of the k", 224, 221, rgb(29, 38, 41)},
    {"above the k", 225, 218, rgb(27, 35, 38)},
};

const std::vector<Probe> aboutCaption = {
    {"caption: N stem top", 189, 207, rgb(125, 159, 174)},
    {"caption: N stem bottom", 189, 213, rgb(125, 159, 174)},
    {"left of the N", 188, 210, rgb(22, 29, 31)},
};

const std::vector<Probe> noCaption = {
    {"no caption", 189, 210, rgb(22, 29, 31)},
};

TEST_F(WindowPicturesTest, SplashInBothModes)
{
    struct Mode {
        bool persistent;
        const char* picture;
        const std::vector<Probe>& caption;
    };
    const Mode modes[] = {{false, "splash-timed.png", noCaption}, {true, "splash-about.png", aboutCaption}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.picture);
        headless::setCursorPos(10, 10);
        Limage shown;
        const uint32_t now = headless::now();
        headless::postCall(now + 1000, [&] {
            shown = grab(*FfreeAppsSplashScreen);
            saveWindowPicture(*FfreeAppsSplashScreen, m.picture);
        });
        headless::postKeyDown(now + 1100, plat::vk::Escape);
        FfreeAppsSplashScreen->showSplash(m.persistent);
        expectProbes(shown, {splashProbes, m.caption});
    }
}

// The address lies wholly inside the area that reacts to the pointer: no
// stroke of it left or right of that area.
TEST_F(WindowPicturesTest, SplashAddressFitsItsLinkArea)
{
    headless::setCursorPos(10, 10);
    headless::postKeyDown(100, plat::vk::Escape);
    FfreeAppsSplashScreen->showSplash(true);
    ASSERT_EQ(FfreeAppsSplashScreen->picture->linkRect, (TRect{170, 206, 370, 265}));
    int32_t inkOutside = 0, inkInside = 0;
    for (int32_t y = 216; y <= 245; ++y)
        for (int32_t x = 130; x <= 410; ++x) {
            int32_t r, g, b;
            splitColour(picturePixel(FfreeAppsSplashScreen->picture->splashComposition, x, y), r, g, b);
            // The address is (167, 213, 232); nothing else there is as blue.
            const bool ink = b > 90 && b > r + 20;
            (x < FfreeAppsSplashScreen->picture->linkRect.Left || x > FfreeAppsSplashScreen->picture->linkRect.Right
                 ? inkOutside
                 : inkInside) += ink;
        }
    EXPECT_EQ(inkOutside, 0);
    EXPECT_GT(inkInside, 100);
}

// ============================================================== dialog

TEST_F(WindowPicturesTest, HotKeyDialogInBothSchemesWithOkPressed)
{
    struct Scheme {
        bool white;
        const char* picture;
        std::vector<Probe> probes;
    };
    // White: base 238, text (80, 80, 80), frame 208; dark: base 80, text
    // (176, 161, 126), frame (208, 191, 149). The title in the accent
    // (149, 149, 216) x 0.8 or x 1.25.
    const Scheme schemes[] = {
        {true,
         "hot-keys-white.png",
         {
             {"base", 200, 40, rgb(238, 238, 238)},
             {"title plate", 460, 5, rgb(254, 254, 254)},
             {"title plate, last column", 471, 12, rgb(254, 254, 254)},
             {"beside the title plate", 472, 12, rgb(238, 238, 238)},
             {"title band, dark line", 200, 24, rgb(214, 214, 214)},
             {"title band, light line", 200, 25, rgb(255, 255, 255)},
             {"left strip", 3, 100, rgb(208, 208, 208)},
             {"left strip, lighter edge", 0, 100, rgb(228, 228, 228)},
             {"left strip, darker edge", 6, 100, rgb(188, 188, 188)},
             {"beside the left strip, darker", 7, 100, rgb(218, 218, 218)},
             {"right strip", 476, 100, rgb(208, 208, 208)},
             {"right strip, darker edge", 479, 100, rgb(188, 188, 188)},
             {"strip top line", 3, 0, rgb(239, 239, 239)},
             {"button band", 200, 200, rgb(202, 202, 202)},
             {"bottom line", 200, 237, rgb(199, 199, 199)},
             {"title: H stem top", 17, 5, rgb(119, 119, 172)},
             {"above the H", 17, 4, rgb(254, 254, 254)},
             {"under the H", 17, 18, rgb(254, 254, 254)},
             {"title: H stem bottom", 17, 17, rgb(119, 119, 172)},
             {"left of the title", 16, 10, rgb(254, 254, 254)},
             {"\"Sustain pedal\": S", 26, 57, rgb(80, 80, 80)},
             {"\"Space\": S", 226, 57, rgb(80, 80, 80)},
             {"left of \"Space\"", 224, 58, rgb(238, 238, 238)},
             {"\"Esc\": E stem top", 225, 153, rgb(80, 80, 80)},
             {"\"Esc\": E stem bottom", 225, 160, rgb(80, 80, 80)},
             {"left of \"Esc\"", 224, 156, rgb(238, 238, 238)},
             // OK at (351, 190), 104 x 22, pressed: the face one row lower,
             // a darker line under its top edge and inside its left edge.
             {"OK: top border kept", 400, 190, rgb(138, 138, 138)},
             {"OK: border moved down", 400, 191, rgb(138, 138, 138)},
             {"OK: darker line under the top", 400, 192, rgb(203, 203, 203)},
             {"OK: darker line inside the left", 352, 200, rgb(167, 167, 167)},
             {"OK: left border", 351, 200, rgb(138, 138, 138)},
             {"OK: right border", 454, 200, rgb(138, 138, 138)},
             {"right of OK", 455, 200, rgb(202, 202, 202)},
             {"OK: caption O, left side, a row lower", 395, 200, rgb(71, 71, 71)},
             {"OK: caption O, left side, low", 395, 203, rgb(71, 71, 71)},
             {"OK: caption O, top", 397, 198, rgb(71, 71, 71)},
         }},
        {false,
         "hot-keys-dark.png",
         {
             {"base", 200, 40, rgb(80, 80, 80)},
             {"title plate", 460, 5, rgb(96, 96, 96)},
             {"title plate, last column", 470, 12, rgb(96, 96, 96)},
             {"beside the title plate", 471, 12, rgb(80, 80, 80)},
             {"title band, dark line", 200, 24, rgb(71, 71, 71)},
             {"title band, light line", 200, 25, rgb(91, 91, 91)},
             {"left strip", 3, 100, rgb(208, 191, 149)},
             {"left strip, lighter edge", 0, 100, rgb(228, 211, 169)},
             {"left strip, darker edge", 6, 100, rgb(188, 171, 129)},
             {"beside the left strip, darker", 7, 100, rgb(60, 60, 60)},
             {"right strip", 476, 100, rgb(208, 191, 149)},
             {"right strip, darker edge", 479, 100, rgb(188, 171, 129)},
             {"strip top line", 3, 0, rgb(239, 219, 171)},
             {"button band", 200, 200, rgb(68, 68, 68)},
             {"bottom line", 200, 237, rgb(67, 67, 67)},
             {"title: H stem top", 17, 5, rgb(186, 186, 255)},
             {"above the H", 17, 4, rgb(96, 96, 96)},
             {"under the H", 17, 18, rgb(96, 96, 96)},
             {"title: H stem bottom", 17, 17, rgb(186, 186, 255)},
             {"left of the title", 16, 10, rgb(96, 96, 96)},
             {"\"Sustain pedal\": S", 26, 57, rgb(176, 161, 126)},
             {"\"Space\": S", 226, 57, rgb(176, 161, 126)},
             {"left of \"Space\"", 224, 58, rgb(80, 80, 80)},
             {"\"Esc\": E stem top", 225, 153, rgb(176, 161, 126)},
             {"\"Esc\": E stem bottom", 225, 160, rgb(176, 161, 126)},
             {"left of \"Esc\"", 224, 156, rgb(80, 80, 80)},
             {"OK: top border kept", 400, 190, rgb(46, 46, 46)},
             {"OK: border moved down", 400, 191, rgb(46, 46, 46)},
             {"OK: darker line under the top", 400, 192, rgb(68, 68, 68)},
             {"OK: darker line inside the left", 352, 200, rgb(55, 55, 55)},
             {"OK: left border", 351, 200, rgb(46, 46, 46)},
             {"OK: right border", 454, 200, rgb(46, 46, 46)},
             {"right of OK", 455, 200, rgb(68, 68, 68)},
             {"OK: caption O, left side, a row lower", 395, 200, rgb(158, 144, 113)},
             {"OK: caption O, left side, low", 395, 203, rgb(158, 144, 113)},
             {"OK: caption O, top", 397, 198, rgb(158, 144, 113)},
         }},
    };
    for (const Scheme& s : schemes) {
        SCOPED_TRACE(s.picture);
        whiteModel = s.white;
        Limage shown;
        const uint32_t now = headless::now();
        headless::postMouseDown(now + 10, Fdialog, MouseButton::Left, 400, 200);
        headless::postCall(now + 20, [&] {
            shown = grab(*Fdialog);
            saveWindowPicture(*Fdialog, s.picture);
        });
        headless::postMouseUp(now + 30, Fdialog, MouseButton::Left, 400, 200);
        showHotKeys();
        EXPECT_FALSE(Fdialog->visible());
        expectProbes(shown, {s.probes});
    }
}

// ============================================================== menus

Llist<AnsiString> items(std::initializer_list<const char*> texts)
{
    Llist<AnsiString> l;
    for (const char* t : texts)
        l.append(t);
    return l;
}

// Menu look: back (251, 251, 251), lines back x 0.95, separator and frame
// back x 0.67, rows of 20 pixels, labels at (x + 18, y + 3).
constexpr TColor menuBack = rgb(251, 251, 251);
constexpr TColor menuSeparator = rgb(168, 168, 168);
constexpr TColor menuLines = rgb(238, 238, 238);

TEST_F(WindowPicturesTest, MainMenu)
{
    Limage shown;
    headless::postCall(10, [&] {
        shown = grab(*Fselector);
        saveWindowPicture(*Fselector, "main-menu.png");
    });
    headless::postKeyDown(20, plat::vk::Escape);
    Fselector->showMenu(items({"Show Key Assignments|F1", "#White Model", "-Hot Keys...", "Help...", "About...",
                               "More Apps at http://www.kelvara.example...", "-Exit"}),
                        -1, 506, 439);
    const int32_t w = shown.width;
    ASSERT_EQ(shown.height, 7 * 20 + 1);
    expectProbes(shown, {{
                            {"frame, top left", 0, 0, menuSeparator},
                            {"frame, right", w - 1, 70, menuSeparator},
                            {"frame, bottom", 60, 140, menuSeparator},
                            {"back", 100, 10, menuBack},
                            {"line under item 0", 100, 20, menuLines},
                            {"separator above item 2", 100, 40, menuSeparator},
                            {"separator above item 6", 100, 120, menuSeparator},
                            {"no check mark on item 0", 7, 12, menuBack},
                            // "White Model" checked: a tick from (5, 30) down to
                            // (7, 32) and up to (12, 27), two rows thick.
                            {"check mark, first pixel", 5, 30, rgb(0, 0, 0)},
                            {"check mark, bottom", 7, 32, rgb(0, 0, 0)},
                            {"check mark, second row", 7, 33, rgb(0, 0, 0)},
                            {"check mark, last pixel", 12, 27, rgb(0, 0, 0)},
                            {"past the check mark", 13, 26, menuBack},
                            {"before the check mark", 4, 30, menuBack},
                            {"\"Show Key...\": S top", 19, 6, rgb(0, 0, 0)},
                            {"\"Show Key...\": S left", 18, 8, rgb(0, 0, 0)},
                            {"left of the S", 17, 8, menuBack},
                            {"\"Exit\": E stem", 18, 126, rgb(0, 0, 0)},
                            {"left of the E", 17, 126, menuBack},
                        }});
    // The shortcut "F1" ends 16 pixels before the right edge.
    const int32_t f1 = w - Fselector->shortcutWidth - 16;
    expectProbes(shown, {{{"shortcut: F stem", f1, 6, rgb(0, 0, 0)}, {"left of the F", f1 - 1, 8, menuBack}}});
}

TEST_F(WindowPicturesTest, OutputMenuWithGreyedAndDottedItems)
{
    Limage shown;
    headless::postCall(10, [&] {
        shown = grab(*Fselector);
        saveWindowPicture(*Fselector, "output-menu.png");
    });
    headless::postKeyDown(20, plat::vk::Escape);
    Fselector->showMenu(items({"#Midi Mapper", "@Greyed Port", "$Dotted Port", "Synth|@Port 2"}), -1, 10, 10);
    ASSERT_EQ(shown.height, 4 * 20 + 1);
    // Greyed: the back mixed a quarter of the way towards black.
    const TColor grey = rgb(188, 188, 188);
    expectProbes(shown, {{
                            {"check mark on item 0", 5, 10, rgb(0, 0, 0)},
                            {"\"Midi Mapper\": M stem", 18, 6, rgb(0, 0, 0)},
                            {"\"Greyed Port\": G top, grey", 20, 26, grey},
                            {"\"Greyed Port\": G left, grey", 18, 29, grey},
                            {"left of the G", 17, 29, menuBack},
                            {"no check mark on the greyed item", 7, 32, menuBack},
                            // "$": a round dot in the box (7, 48) .. (12, 53).
                            {"dot: middle", 9, 50, rgb(0, 0, 0)},
                            {"dot: top", 9, 48, rgb(0, 0, 0)},
                            {"dot: bottom", 9, 52, rgb(0, 0, 0)},
                            {"dot: left", 7, 50, rgb(0, 0, 0)},
                            {"dot: right", 11, 50, rgb(0, 0, 0)},
                            {"dot: outside its corner", 7, 48, menuBack},
                            {"below the dot", 9, 53, menuBack},
                            {"\"Dotted Port\": D stem", 18, 46, rgb(0, 0, 0)},
                            {"\"Synth\": S", 19, 66, rgb(0, 0, 0)},
                        }});
    // The greyed shortcut "Port 2", right-aligned.
    const int32_t part = shown.width - Fselector->shortcutWidth - 16;
    expectProbes(shown, {{{"shortcut: P stem, grey", part, 66, grey}, {"left of the P", part - 1, 66, menuBack}}});
}

// ============================================================== grid

TEST_F(WindowPicturesTest, InstrumentGridWithThePointerOnAName)
{
    int32_t program = 0;
    ASSERT_EQ(programName(40), "Violin");
    // The display's colour (149, 149, 216) x 1.1.
    const TColor base = rgb(163, 163, 237);
    Fselector->showGrid(&program, programNames(), 0, 16, 8, {960, 600}, base);
    const int32_t cw = Fselector->columnWidth;
    Limage shown;
    // "Violin" (program 40): column 2, row 8.
    headless::postMouseMove(headless::now() + 1, Fselector, 2 * cw + 30, 8 * 16 + 8);
    headless::postCall(headless::now() + 2, [&] {
        shown = grab(*Fselector);
        saveWindowPicture(*Fselector, "instrument-grid.png");
    });
    headless::postKeyDown(headless::now() + 3, plat::vk::Escape);
    for (int i = 0; i < 5; ++i) {
        plat::processMessages();
        plat::Sleep(1);
    }
    ASSERT_FALSE(Fselector->visible());
    ASSERT_EQ(shown.height, 16 * 16 + 1);

    const TColor shade = rgb(154, 154, 225); // base x 0.95
    const TColor lines = rgb(146, 146, 213); // base x 0.9
    // The hover: a black outline one pixel inside the cell, the inside
    // multiplied by (146, 146, 185).
    const TColor tinted = rgb(146 * 163 / 255, 146 * 163 / 255, 185 * 237 / 255);
    const int32_t hx = 2 * cw, hy = 8 * 16;
    expectProbes(shown, {{
                            {"grid background, left column", 0, 50, base},
                            {"shaded family, column 0", cw - 3, 8, shade},
                            {"plain family, column 1", 2 * cw - 3, 8, base},
                            {"plain family, column 0 lower half", cw - 3, 8 * 16 + 8, base},
                            {"line under row 0", cw / 2, 16, lines},
                            {"line right of column 0", cw, 8, lines},
                            {"hover outline, top left", hx + 1, hy + 1, rgb(0, 0, 0)},
                            {"hover outline, top right", hx + cw - 1, hy + 1, rgb(0, 0, 0)},
                            {"hover outline, bottom", hx + 10, hy + 15, rgb(0, 0, 0)},
                            {"hover outline, left", hx + 1, hy + 8, rgb(0, 0, 0)},
                            {"hover inside", hx + cw - 8, hy + 8, tinted},
                            {"line left of the hover", hx, hy + 8, lines},
                            {"above the hover", hx + 10, hy, lines},
                            // Names at (x + 4, y + 1): the current one white.
                            {"current: A of \"Acoustic\" top, white", 6, 4, rgb(255, 255, 255)},
                            {"current: A of \"Acoustic\" left leg, white", 4, 10, rgb(255, 255, 255)},
                            {"left of the A", 3, 10, shade},
                            {"\"Violin\": V, white", hx + 4, hy + 4, rgb(255, 255, 255)},
                            {"\"Violin\": V right, white", hx + 8, hy + 4, rgb(255, 255, 255)},
                            {"left of the V", hx + 3, hy + 4, tinted},
                            {"\"Viola\": V, black", hx + 4, hy + 16 + 4, rgb(0, 0, 0)},
                            {"left of the V of \"Viola\"", hx + 3, hy + 16 + 4, base},
                        }});
}

} // namespace
