// The main window's picture, asserted as pixels: one table of places and
// colours for both schemes (bands, strips, frames, the close cross, every
// text's first stroke, the controls, keys held while the window is painted
// again), the instrument display's texts, the key labels and F-key markers,
// and a scheme toggled twice coming back pixel for pixel.
// Pictures of the window go to KELVARA_OUT_DIR for a person to look at.
#include "AppFixture.h"

#include "gfx/PngFile.h"
#include "gfx/ScControls.h"

#include <cstdlib>

using namespace apptest;

namespace {

// One pixel check: area names the place in a failure message, and white and dark are the colours
// expected at (x, y) under the two schemes. SchemeTest::expected() picks one of them, so a single
// table serves both runs.
struct Sample {
    const char* area;
    int32_t x, y;
    TColor white, dark;
};

// Fixed places of the panel and the colour the table gives them.
const Sample samples[] = {
    {"top line", 500, 0, rgb(255, 255, 255), rgb(96, 96, 96)},
    {"top band", 500, 5, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"gradient first row", 500, 48, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"gradient last row", 500, 60, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"panel", 500, 65, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"bottom line", 500, 289, rgb(158, 158, 158), rgb(49, 49, 49)},
    {"strip top line, lightened edge", 0, 0, rgb(255, 255, 255), rgb(255, 247, 198)},
    {"strip top line", 4, 0, rgb(239, 239, 239), rgb(248, 227, 178)},
    {"strip", 4, 30, rgb(208, 208, 208), rgb(216, 198, 155)},
    {"strip gradient end", 4, 60, rgb(166, 166, 166), rgb(172, 158, 124)},
    {"strip dark", 4, 200, rgb(166, 166, 166), rgb(172, 158, 124)},
    {"strip bottom line", 4, 289, rgb(141, 141, 141), rgb(146, 134, 105)},
    {"right strip", 975, 200, rgb(166, 166, 166), rgb(172, 158, 124)},
    {"left edge, lightened", 0, 30, rgb(228, 228, 228), rgb(236, 218, 175)},
    {"inner edge, darkened", 8, 200, rgb(146, 146, 146), rgb(152, 138, 104)},
    {"panel beside the strip, darkened", 9, 200, rgb(178, 178, 178), rgb(42, 42, 42)},
    {"right strip edge, lightened", 971, 200, rgb(186, 186, 186), rgb(192, 178, 144)},
    {"right strip edge, darkened", 979, 200, rgb(146, 146, 146), rgb(152, 138, 104)},
    {"keyboard frame top", 500, 140, rgb(138, 138, 138), rgb(43, 43, 43)},
    {"keyboard frame left", 37, 200, rgb(138, 138, 138), rgb(43, 43, 43)},
    {"keyboard frame right", 942, 200, rgb(247, 247, 247), rgb(77, 77, 77)},
    // The close cross: two diagonals of nine pixels crossing at (959, 29).
    {"close cross, first diagonal start", 955, 25, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"close cross, first diagonal end", 963, 33, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"close cross, second diagonal start", 955, 33, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"close cross, second diagonal end", 963, 25, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"close cross centre", 959, 29, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"past the first diagonal", 964, 34, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"past the second diagonal", 964, 24, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"before the first diagonal", 954, 24, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"before the second diagonal", 954, 34, rgb(247, 247, 247), rgb(77, 77, 77)},
    // Texts of the top band: the first stem of each, and the band beside it.
    {"\"Piano\": P stem top", 17, 26, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"\"Piano\": P stem bottom", 17, 33, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"\"Piano\": left of the P", 16, 30, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"\"Piano\": under the P", 17, 34, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"\"Output\": O left side", 57, 28, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"\"Output\": left of the O", 56, 29, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"separator top", 49, 24, rgb(60, 60, 60), rgb(148, 136, 106)},
    {"separator bottom", 49, 35, rgb(60, 60, 60), rgb(148, 136, 106)},
    {"above the separator", 49, 23, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"below the separator", 49, 36, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"web address: h stem top", 125, 25, rgb(96, 96, 190), rgb(176, 176, 224)},
    {"web address: h stem bottom", 125, 33, rgb(96, 96, 190), rgb(176, 176, 224)},
    {"left of the web address", 124, 29, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"title: K stem top", 641, 21, rgb(156, 156, 198), rgb(198, 182, 142)},
    {"title: K stem bottom", 641, 33, rgb(156, 156, 198), rgb(198, 182, 142)},
    {"title: K stem, bold", 642, 27, rgb(156, 156, 198), rgb(198, 182, 142)},
    {"left of the title", 640, 27, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"above the K", 641, 20, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"under the K", 641, 34, rgb(247, 247, 247), rgb(77, 77, 77)},
    // Control labels.
    {"\"Sustain\": S top", 387, 87, rgb(55, 55, 55), rgb(138, 127, 99)},
    {"\"Sustain\": S bottom", 386, 94, rgb(55, 55, 55), rgb(138, 127, 99)},
    {"left of the S", 385, 88, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"under the S", 386, 95, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"\"Volume\": V top", 579, 87, rgb(55, 55, 55), rgb(138, 127, 99)},
    {"left of the V", 578, 87, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"above the V", 579, 86, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"\"Transpose\": T bar", 733, 87, rgb(55, 55, 55), rgb(138, 127, 99)},
    {"\"Transpose\": T stem bottom", 735, 94, rgb(55, 55, 55), rgb(138, 127, 99)},
    {"left of the T", 732, 87, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"under the T", 735, 95, rgb(198, 198, 198), rgb(62, 62, 62)},
    // Sustain lamp (off) over columns 388 to 417, rows 103 and 104.
    {"Sustain lamp, first column", 388, 103, rgb(128, 128, 128), rgb(51, 51, 51)},
    {"Sustain lamp, last column", 417, 104, rgb(128, 128, 128), rgb(51, 51, 51)},
    // Transpose buttons: borders in face x 0.58, the shared columns, captions.
    {"\"-12\" left border", 684, 101, rgb(125, 125, 125), rgb(51, 51, 51)},
    {"left of \"-12\"", 683, 110, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"\"-12\" and \"-\" shared border", 721, 110, rgb(125, 125, 125), rgb(51, 51, 51)},
    {"\"0\" and \"+\" shared border", 776, 110, rgb(125, 125, 125), rgb(51, 51, 51)},
    {"\"+12\" right border", 831, 110, rgb(125, 125, 125), rgb(51, 51, 51)},
    {"right of \"+12\"", 832, 110, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"transpose bottom border", 700, 119, rgb(125, 125, 125), rgb(51, 51, 51)},
    {"under the transpose buttons", 700, 120, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"\"-12\" caption: minus start", 694, 110, rgb(0, 0, 0), rgb(0, 0, 0)},
    {"\"-12\" caption: minus end", 697, 110, rgb(0, 0, 0), rgb(0, 0, 0)},
    {"minimise bar start", 937, 33, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"minimise bar end", 945, 33, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"past the minimise bar", 946, 33, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"Sustain button border", 375, 110, rgb(125, 125, 125), rgb(51, 51, 51)},
    {"display frame", 37, 70, rgb(158, 158, 158), rgb(49, 49, 49)},
    {"display plate top", 45, 72, rgb(178, 178, 255), rgb(178, 178, 255)},
    {"display plate bottom", 45, 117, rgb(149, 149, 216), rgb(149, 149, 216)},
    {"display label: P stem top", 44, 80, rgb(52, 52, 75), rgb(52, 52, 75)},
    {"display label: P stem bottom", 44, 87, rgb(52, 52, 75), rgb(52, 52, 75)},
    {"display number: 0 left side", 46, 97, rgb(52, 52, 75), rgb(52, 52, 75)},
    {"display number: 0 left side, low", 46, 105, rgb(52, 52, 75), rgb(52, 52, 75)},
    {"felt, first row", 500, 141, rgb(0x59, 0x05, 0x10), rgb(0x59, 0x05, 0x10)},
    {"felt, second row", 500, 142, rgb(0x80, 0x08, 0x18), rgb(0x80, 0x08, 0x18)},
    {"label strip above the keys", 500, 130, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"label strip below the keys", 500, 282, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"white key", 48, 241, rgb(244, 244, 244), rgb(244, 244, 244)},
    // Held when the window is painted again: R (key 36) and the mouse on
    // key 24 show pressed.
    {"key 36, held by R", 484, 241, rgb(236, 236, 236), rgb(236, 236, 236)},
    {"key 24, held by the mouse", 337, 241, rgb(236, 236, 236), rgb(236, 236, 236)},
    {"key 38, up", 505, 241, rgb(244, 244, 244), rgb(244, 244, 244)},
};

// Scans the rectangle row by row, both edges included, and stops at the first pixel of exactly
// this colour. It suits texts whose stroke positions aren't pinned down; the rectangle isn't
// clipped, so it must lie inside the window.
bool anyPixelOf(const plat::Form& form, const TRect& r, TColor colour)
{
    for (int32_t y = r.Top; y <= r.Bottom; ++y)
        for (int32_t x = r.Left; x <= r.Right; ++x)
            if (windowPixel(form, x, y) == colour)
                return true;
    return false;
}

// Both pictures agree over the inclusive rectangle.
void expectSameRegion(const plat::Form& form, const Limage& ref, const TRect& r)
{
    for (int32_t y = r.Top; y <= r.Bottom; ++y)
        for (int32_t x = r.Left; x <= r.Right; ++x) {
            // Limage rows hold three bytes per pixel in the order blue, green, red, whereas TColor
            // keeps red in the lowest byte. The bytes 166, 131, 131 thus become 0x00A68383, the
            // same value as rgb(131, 131, 166).
            const uint8_t* q = ref.rows[y] + x * 3;
            const TColor want = q[2] | (q[1] << 8) | (q[0] << 16);
            // A fatal assertion leaves this helper at the first difference, so one shifted picture
            // gives one message rather than one for each pixel; the calling test goes on.
            ASSERT_EQ(windowPixel(form, x, y), want) << "at " << x << "," << y;
        }
}

// Copies the raw picture, so the result stays valid when the window is redrawn later and two
// states can be compared byte for byte.
std::vector<uint8_t> windowBytes(const plat::Form& form)
{
    const PixelSurface* s = form.surface();
    return std::vector<uint8_t>(s->bits, s->bits + static_cast<size_t>(s->pitch) * s->height);
}

// Without the environment variable the call does nothing. The main() in TestMain.cpp gives the
// variable a default, so pictures are normally written.
void savePicture(const plat::Form& form, const std::string& name)
{
    const char* out = std::getenv("KELVARA_OUT_DIR");
    if (out == nullptr)
        return;
    std::filesystem::create_directories(out);
    // The surface is first drawn into an Limage, the type savePng() takes. If create() fails, the
    // fatal assertion returns before the canvas is used.
    Limage copy;
    const PixelSurface* s = form.surface();
    ASSERT_TRUE(copy.create(s->width, s->height));
    copy.canvas().draw(0, 0, *s);
    EXPECT_TRUE(savePng(copy, (std::filesystem::path(out) / name).string()));
}

// Runs each test once per scheme: the parameter is the whiteModel option, true for the White Model
// and false for the dark one. The small colour helpers turn it into the expected panel and text
// colours.
class SchemeTest : public AppTest, public ::testing::WithParamInterface<bool> {
  protected:
    MidiSynth& layOutScheme()
    {
        // The order matters: start() creates the program and its options, and layOut() then reuses
        // that program and paints the window with the scheme it finds there. The choice therefore
        // has to be made between the two calls.
        start();
        program->options.whiteModel = GetParam();
        return layOut();
    }
    TColor expected(const Sample& s) const { return GetParam() ? s.white : s.dark; }
    TColor panel() const { return GetParam() ? rgb(198, 198, 198) : rgb(62, 62, 62); }
    TColor text() const { return GetParam() ? rgb(80, 80, 80) : rgb(198, 182, 142); }
};

} // namespace

TEST_P(SchemeTest, EveryAreaHasItsTableColour)
{
    MidiSynth& synth = layOutScheme();
    // The table's coordinates assume this window size, so a different size ends the test here
    // instead of failing row after row.
    ASSERT_EQ(Fmain->clientWidth(), 980);
    ASSERT_EQ(Fmain->clientHeight(), 290);
    // The window is centred on a 1920 by 1080 desktop: half of 980 is 490, giving left 470, and
    // half of 290 is 145, giving top 395.
    EXPECT_EQ(Fmain->left(), 1920 / 2 - 490);
    EXPECT_EQ(Fmain->top(), 1080 / 2 - 145);
    EXPECT_EQ(synth.keyboardX, 38);
    EXPECT_EQ(synth.keyboardY, 141);
    EXPECT_EQ(synth.panelColour, panel());

    // Keys held now, then the whole window painted again from the picture.
    synth.keyDown('R');
    // With the keyboard at (38, 141), this point is 299 columns and 100 rows inside it and falls
    // on key 24. Neither key is released before the samples are read, because two rows of the
    // table expect them pressed.
    synth.mouseDown(337, 241, 1);
    Fmain->FormPaint();
    for (const Sample& s : samples)
        EXPECT_EQ(windowPixel(*Fmain, s.x, s.y), expected(s)) << s.area;

    // The separator between the two menu labels.
    const int32_t sep = synth.labelRects.at(1).Left;
    EXPECT_EQ(windowPixel(*Fmain, sep, 24), GetParam() ? rgb(60, 60, 60) : rgb(148, 136, 106));
    EXPECT_EQ(windowPixel(*Fmain, sep, 35), GetParam() ? rgb(60, 60, 60) : rgb(148, 136, 106));

    // The fader, one row lower in the White Model.
    const TRect f = program->controls.faders.at(0).rect;
    EXPECT_EQ(f.Top, GetParam() ? 102 : 101);
    // Measured from the fader's own rectangle, so the checks move with the one-row offset between
    // the schemes: row 102 + 5 = 107 in the White Model, 106 in the dark one.
    EXPECT_EQ(windowPixel(*Fmain, f.Left, f.Top + 5), GetParam() ? rgb(129, 129, 129) : rgb(52, 52, 52));
    EXPECT_EQ(windowPixel(*Fmain, f.Left + 4, f.Top + 3), GetParam() ? rgb(177, 177, 177) : rgb(72, 72, 72));

    // Texts in their colours: labels, web address, title.
    EXPECT_TRUE(anyPixelOf(*Fmain, synth.labelRects.at(0), text()));
    EXPECT_TRUE(anyPixelOf(*Fmain, synth.labelRects.at(1), text()));
    EXPECT_TRUE(anyPixelOf(*Fmain, synth.siteRect, GetParam() ? rgb(96, 96, 190) : rgb(176, 176, 224)));
    EXPECT_TRUE(anyPixelOf(*Fmain, {600, 17, 915, 40}, GetParam() ? rgb(156, 156, 198) : rgb(198, 182, 142)));

    savePicture(*Fmain, GetParam() ? "main-window-white.png" : "main-window-dark.png");
}

TEST_P(SchemeTest, ToggledTwiceEveryPixelComesBack)
{
    MidiSynth& synth = layOutScheme();
    synth.keyDown('R'); // a key held through the rebuilds stays down
    const std::vector<uint8_t> before = windowBytes(*Fmain);
    program->options.whiteModel = !program->options.whiteModel;
    synth.rebuildLayout();
    // Guards the final comparison: a rebuild that left the window untouched would otherwise pass
    // as a perfect return.
    EXPECT_NE(windowBytes(*Fmain), before);
    EXPECT_EQ(synth.panelColour, GetParam() ? rgb(62, 62, 62) : rgb(198, 198, 198));
    EXPECT_EQ(synth.keyboard.backgroundColour, synth.panelColour);
    program->options.whiteModel = !program->options.whiteModel;
    synth.rebuildLayout();
    // Compared as a plain truth value, so a failure says only that the pictures differ, without
    // listing bytes.
    EXPECT_TRUE(windowBytes(*Fmain) == before);
    EXPECT_TRUE(synth.keyboard.isKeyDown(36));
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WhiteModel" : "Dark"; });

namespace {

struct Ink {
    int32_t x, y;
};

// One state of the instrument display: program is the zero-based number handed to the engine,
// transpose the amount applied after it. main only labels the case in messages; what is shown is
// judged by the ink pixels and transposeText.
struct DisplayCase {
    int32_t program;
    int32_t transpose;
    const char* main;
    std::vector<Ink> ink; // pixels in the text colour, RGB (52, 52, 75)
    bool transposeText;   // "Transpose ..." at (250, 77)
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.main << " " << c.transpose;
}

class DisplayTest : public AppTest, public ::testing::WithParamInterface<DisplayCase> {};

// First strokes of the family label at (44, 77), of the number at (44, 89)
// and of the transposition at (250, 77).
const std::vector<Ink> pianoLabel = {{44, 80}, {44, 87}, {45, 80}, {47, 84}};
const std::vector<Ink> sLabel = {{45, 80}, {44, 81}, {46, 83}, {48, 85}, {45, 87}};
const std::vector<Ink> zero = {{46, 97}, {46, 105}};
// The display counts from one with three digits, so program 127 shows as 128 and begins with a 1;
// 0 and 40 show as 001 and 041 and begin with the zero above.
const std::vector<Ink> one = {{50, 95}, {50, 108}, {47, 108}};
const std::vector<Ink> transposeT = {{250, 80}, {254, 80}, {252, 81}, {252, 87}};

// Gathers the stroke lists of a case into one; the order doesn't matter, since each point is
// checked by itself.
std::vector<Ink> join(std::initializer_list<std::vector<Ink>> parts)
{
    std::vector<Ink> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST_P(DisplayTest, ShowsNumberNameFamilyAndTransposition)
{
    MidiSynth& synth = layOut();
    const DisplayCase& c = GetParam();
    // The engine starts at program 0 with no transposition, so transposeBy() lands exactly on the
    // case's value. A transpose of 0 takes the resetting path and leaves the display without its
    // third text.
    synth.selectorChose(&synth.instruments.at(0).program, c.program);
    synth.transposeBy(c.transpose);

    const TColor ink = rgb(52, 52, 75);
    for (const Ink& p : c.ink)
        EXPECT_EQ(windowPixel(*Fmain, p.x, p.y), ink) << p.x << "," << p.y;
    // Left of and above each text's first stroke: the plate.
    EXPECT_NE(windowPixel(*Fmain, 43, 84), ink);
    EXPECT_NE(windowPixel(*Fmain, 44, 79), ink);
    EXPECT_NE(windowPixel(*Fmain, 45, 100), ink);
    EXPECT_NE(windowPixel(*Fmain, 249, 80), ink);
    EXPECT_NE(windowPixel(*Fmain, 252, 79), ink);
    // Works both ways: the text must appear when a transposition is set, and not one text-coloured
    // pixel may be left in the box when there is none.
    EXPECT_EQ(anyPixelOf(*Fmain, {250, 77, 338, 88}, ink), c.transposeText);
    // The frame and the plate around the texts.
    EXPECT_EQ(windowPixel(*Fmain, 37, 70), rgb(158, 158, 158));
    EXPECT_EQ(windowPixel(*Fmain, 339, 119), rgb(227, 227, 227));
    EXPECT_EQ(windowPixel(*Fmain, 336, 72), rgb(178, 178, 255));
    EXPECT_EQ(windowPixel(*Fmain, 336, 117), rgb(149, 149, 216));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DisplayTest,
    ::testing::Values(DisplayCase{0, 0, "001 Acoustic Grand Piano", join({pianoLabel, zero}), false},
                      DisplayCase{127, 0, "128 Gunshot", join({sLabel, one}), false},
                      DisplayCase{40, 5, "041 Violin", join({sLabel, zero, transposeT}), true},
                      DisplayCase{0, -12, "001 Acoustic Grand Piano", join({pianoLabel, zero, transposeT}), true}));

namespace {

// Key labels are switched on before the window is laid out, and an expected letter is painted a
// second time on a blank panel for comparison, so no letter shapes have to be written down as
// pixels.
class KeyLabelTest : public AppTest {
  protected:
    MidiSynth& layOutWithLabels()
    {
        start();
        program->options.showKeyAssignment = true;
        return layOut();
    }

    // The label text of key k painted apart from the engine, compared with
    // the window over the key's columns of its label strip.
    void expectLabel(MidiSynth& synth, int32_t k, const char* text)
    {
        const TRect r = synth.keyboard.keyRect(k);
        const int32_t cx = synth.keyboardX + (r.Left + r.Right) / 2;
        const bool white = PianoKeyboard::isWhiteKey(k);
        // Labels are centred on (cx, y0). The middle row is 7 below a white key's bottom or 8
        // above a black key's top; with a Top of 0 that is 141 - 8 = 133.
        const int32_t y0 = white ? synth.keyboardY + r.Bottom + 7 : synth.keyboardY + r.Top - 8;
        // The rectangle spans only this key's columns. Anything else drawn there, such as part of
        // a neighbour's label, would count as a difference too.
        const TRect strip = white ? TRect{synth.keyboardX + r.Left, 276, synth.keyboardX + r.Right, 288}
                                  : TRect{synth.keyboardX + r.Left, 128, synth.keyboardX + r.Right, 139};
        Limage ref;
        // The reference has the window's size, so both pictures use the same coordinates. Its
        // background is the current panel colour, because the gaps between the strokes are
        // compared as well as the strokes.
        ASSERT_TRUE(ref.create(980, 290));
        ref.fill(synth.panelColour);
        Canvas& c = ref.canvas();
        // These settings must equal the ones the engine draws labels with, since a different
        // height or weight changes the glyph pixels and the centring.
        c.setFontHeight(-11);
        c.setFontBold(false);
        c.setFontColour(keyLabels);
        c.setTextTransparent(true);
        c.textOut(cx - c.textWidth(text) / 2, y0 - c.textHeight(text) / 2, text);
        // Adds the label to the messages from the helpers below, which otherwise report only
        // positions.
        SCOPED_TRACE(text);
        // Without this, a text that painted nothing in both pictures would count as equal.
        EXPECT_TRUE(anyPixelOf(*Fmain, strip, keyLabels));
        expectSameRegion(*Fmain, ref, strip);
    }

    void expectLabelPixels(const std::vector<TPoint>& points)
    {
        for (const TPoint& p : points)
            EXPECT_EQ(windowPixel(*Fmain, p.X, p.Y), keyLabels) << p.X << "," << p.Y;
    }

    const TColor keyLabels = rgb(131, 131, 166);
};

} // namespace

TEST_F(KeyLabelTest, ShiftZeroShowsF6AndF7TheLettersAndTheArrows)
{
    MidiSynth& synth = layOutWithLabels();
    // Markers: F6 at 670 and F7 at 689 over columns x-1 .. x+15, rows 128 .. 137.
    expectLabelPixels({{669, 128}, {685, 137}, {688, 128}, {704, 137}});
    // Row 138 is the first one under the markers. Columns 524 and 651 lie inside markers that
    // appear at shifts 12 and 24, starting at 522 and 649.
    EXPECT_EQ(windowPixel(*Fmain, 669, 138), synth.panelColour);
    EXPECT_EQ(windowPixel(*Fmain, 524, 130), synth.panelColour); // no F5 at shift 0
    EXPECT_EQ(windowPixel(*Fmain, 651, 130), synth.panelColour);

    expectLabel(synth, 36, "R");
    expectLabel(synth, 7, "Sh");
    expectLabel(synth, 8, "A"); // a black key: above the keyboard
    expectLabel(synth, 21, ",");

    // The arrows of keys 26 to 29: each one's long stroke.
    auto centre = [&](int32_t k) {
        const TRect r = synth.keyboard.keyRect(k);
        return synth.keyboardX + (r.Left + r.Right) / 2;
    };
    const int32_t yw = synth.keyboardY + synth.keyboard.keyRect(26).Bottom + 7; // white keys' y0
    const int32_t yb = synth.keyboardY - 8;                                     // black keys' y0
    std::vector<TPoint> strokes;
    // The offsets -4 to 4 give nine pixels for each stroke; the horizontal ones sit one column
    // left of the key's centre and one row below y0.
    for (int32_t d = -4; d <= 4; ++d) {
        strokes.push_back({centre(26) - 1 + d, yw + 1}); // left arrow
        strokes.push_back({centre(29) - 1 + d, yw + 1}); // right arrow
        strokes.push_back({centre(27), yb + d});         // up arrow
    }
    // The down arrow's stroke is a pixel shorter, eight from -4 to 3, and is therefore built
    // apart.
    for (int32_t d = -4; d <= 3; ++d)
        strokes.push_back({centre(28) - 1, yw + 1 + d}); // down arrow
    expectLabelPixels(strokes);
    // The left arrow's head, the up arrow's tip.
    expectLabelPixels({{centre(26) - 5, yw + 1}, {centre(26) - 2, yw - 2}, {centre(27), yb - 4}});

    savePicture(*Fmain, "main-window-labels.png");
}

TEST_F(KeyLabelTest, MarkersFollowTheShiftAndTheTopKeysLoseTheirLabels)
{
    MidiSynth& synth = layOutWithLabels();
    // The upper row rises by 12, so R moves from key 36 to key 48, and the markers move to columns
    // 522 and 816.
    synth.keyDown(117); // F6
    expectLabelPixels({{522, 128}, {816, 128}});
    // Where F6 stood: only the top row is sure to be free of key labels.
    EXPECT_EQ(windowPixel(*Fmain, 669, 128), synth.panelColour);
    EXPECT_EQ(windowPixel(*Fmain, 685, 128), synth.panelColour);
    expectLabel(synth, 48, "R");
    // The shift becomes 24, so R lands on 36 + 24 = 60. The earlier shift key needn't be released
    // first, as the repeat guard works per key.
    synth.keyDown(118); // F7
    expectLabelPixels({{649, 128}, {668, 128}});
    expectLabel(synth, 60, "R");
    // = and ] would name keys 73 and 74: nothing is drawn for them, and key
    // 72 carries "[".
    expectLabel(synth, 72, "[");
}

TEST_F(KeyLabelTest, AKeyWithoutACharacterIsLeftBlankAndTheOthersStillShow)
{
    // Set before the layout because the labels are painted there. The character 0 stands for a key
    // that yields none.
    headless::setKeyLabel('R', 0);
    MidiSynth& synth = layOutWithLabels();
    const TRect r = synth.keyboard.keyRect(36);
    EXPECT_FALSE(anyPixelOf(*Fmain, {synth.keyboardX + r.Left, 276, synth.keyboardX + r.Right, 288}, keyLabels));
    expectLabel(synth, 38, "T");
}

TEST_F(KeyLabelTest, LabelsOffLeavesBothStripsPlain)
{
    MidiSynth& synth = layOutWithLabels();
    // The option was on at layout, so this press turns it off and both strips must be cleared
    // again.
    synth.keyDown(112); // F1
    EXPECT_FALSE(anyPixelOf(*Fmain, {38, 128, 942, 139}, keyLabels));
    EXPECT_FALSE(anyPixelOf(*Fmain, {38, 276, 942, 288}, keyLabels));
    EXPECT_EQ(windowPixel(*Fmain, 300, 133), synth.panelColour);
}
