// The main window's picture, asserted as pixels: the colour table of both
// schemes at every area, the instrument display's texts, the key labels and
// F-key markers, and a scheme toggled twice coming back pixel for pixel.
// Pictures of the window go to KELVARA_OUT_DIR for a person to look at.
#include "AppFixture.h"

#include "gfx/CanvasOps.h"
#include "gfx/ControlContext.h"
#include "gfx/DisplayPanel.h"
#include "gfx/PngFile.h"
#include "gfx/ScControls.h"

#include <cstdlib>

using namespace apptest;

namespace {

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
    {"close cross", 955, 25, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"close cross centre", 959, 29, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"minimise bar start", 937, 33, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"minimise bar end", 945, 33, rgb(80, 80, 80), rgb(198, 182, 142)},
    {"past the minimise bar", 946, 33, rgb(247, 247, 247), rgb(77, 77, 77)},
    {"Sustain button border", 375, 110, rgb(125, 125, 125), rgb(51, 51, 51)},
    {"display frame", 37, 70, rgb(158, 158, 158), rgb(49, 49, 49)},
    {"display plate top", 45, 72, rgb(178, 178, 255), rgb(178, 178, 255)},
    {"display plate bottom", 45, 117, rgb(149, 149, 216), rgb(149, 149, 216)},
    {"label strip above the keys", 500, 130, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"label strip below the keys", 500, 282, rgb(198, 198, 198), rgb(62, 62, 62)},
    {"white key", 48, 241, rgb(244, 244, 244), rgb(244, 244, 244)},
};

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
            const uint8_t* q = ref.rows[y] + x * 3;
            const TColor want = q[2] | (q[1] << 8) | (q[0] << 16);
            ASSERT_EQ(windowPixel(form, x, y), want) << "at " << x << "," << y;
        }
}

std::vector<uint8_t> windowBytes(const plat::Form& form)
{
    const PixelSurface* s = form.surface();
    return std::vector<uint8_t>(s->bits, s->bits + static_cast<size_t>(s->pitch) * s->height);
}

void savePicture(const plat::Form& form, const std::string& name)
{
    const char* out = std::getenv("KELVARA_OUT_DIR");
    if (out == nullptr)
        return;
    std::filesystem::create_directories(out);
    Limage copy;
    const PixelSurface* s = form.surface();
    ASSERT_TRUE(copy.create(s->width, s->height));
    copy.canvas().draw(0, 0, *s);
    EXPECT_TRUE(savePng(copy, (std::filesystem::path(out) / name).string()));
}

class SchemeTest : public AppTest, public ::testing::WithParamInterface<bool> {
  protected:
    MidiSynth& layOutScheme()
    {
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
    ASSERT_EQ(Fmain->clientWidth(), 980);
    ASSERT_EQ(Fmain->clientHeight(), 290);
    EXPECT_EQ(Fmain->left(), 1920 / 2 - 490);
    EXPECT_EQ(Fmain->top(), 1080 / 2 - 145);
    EXPECT_EQ(synth.keyboardX, 38);
    EXPECT_EQ(synth.keyboardY, 141);
    EXPECT_EQ(synth.panelColour, panel());

    for (const Sample& s : samples)
        EXPECT_EQ(windowPixel(*Fmain, s.x, s.y), expected(s)) << s.area;

    // The separator between the two menu labels.
    const int32_t sep = synth.labelRects.at(1).Left;
    EXPECT_EQ(windowPixel(*Fmain, sep, 24), GetParam() ? rgb(60, 60, 60) : rgb(148, 136, 106));
    EXPECT_EQ(windowPixel(*Fmain, sep, 35), GetParam() ? rgb(60, 60, 60) : rgb(148, 136, 106));

    // The fader, one row lower in the White Model.
    const TRect f = program->controls.faders.at(0).rect;
    EXPECT_EQ(f.Top, GetParam() ? 102 : 101);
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
    EXPECT_NE(windowBytes(*Fmain), before);
    EXPECT_EQ(synth.panelColour, GetParam() ? rgb(62, 62, 62) : rgb(198, 198, 198));
    EXPECT_EQ(synth.keyboard.backgroundColour, synth.panelColour);
    program->options.whiteModel = !program->options.whiteModel;
    synth.rebuildLayout();
    EXPECT_TRUE(windowBytes(*Fmain) == before);
    EXPECT_TRUE(synth.keyboard.isKeyDown(36));
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WhiteModel" : "Dark"; });

namespace {

struct DisplayCase {
    int32_t program;
    int32_t transpose;
    const char* label;
    const char* main;
    const char* transposeText; // empty: none
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.main << " " << c.transposeText;
}

class DisplayTest : public AppTest, public ::testing::WithParamInterface<DisplayCase> {};

} // namespace

TEST_P(DisplayTest, ShowsNumberNameFamilyAndTransposition)
{
    MidiSynth& synth = layOut();
    const DisplayCase& c = GetParam();
    synth.selectorChose(&synth.instruments.at(0).program, c.program);
    synth.transposeBy(c.transpose);

    // The same panel painted apart from the engine with the expected texts.
    Limage ref;
    ASSERT_TRUE(ref.create(980, 290));
    ref.fill(synth.panelColour);
    Canvas scratch(&ref.surface());
    const ControlContext saved = controlContext;
    controlContext.targetImage = &ref;
    controlContext.windowCanvas = &scratch;
    DisplayPanel panel;
    paintDisplayPanel(panel, 37, 70, 302, 49, c.label, c.main, 0);
    controlContext = saved;
    if (*c.transposeText) {
        Canvas& rc = ref.canvas();
        rc.setFontHeight(-11);
        rc.setFontBold(false);
        rc.setFontColour(rgb(52, 52, 75));
        rc.setTextTransparent(true);
        rc.textOut(250, 77, c.transposeText);
    }
    expectSameRegion(*Fmain, ref, {37, 70, 339, 119});
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayTest,
                         ::testing::Values(DisplayCase{0, 0, "Piano", "001 Acoustic Grand Piano", ""},
                                           DisplayCase{127, 0, "Sound Effects", "128 Gunshot", ""},
                                           DisplayCase{40, 5, "Strings", "041 Violin", "Transpose +5"},
                                           DisplayCase{0, -12, "Piano", "001 Acoustic Grand Piano", "Transpose -12"}));

namespace {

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
        const int32_t y0 = white ? synth.keyboardY + r.Bottom + 7 : synth.keyboardY + r.Top - 8;
        const TRect strip = white ? TRect{synth.keyboardX + r.Left, 276, synth.keyboardX + r.Right, 288}
                                  : TRect{synth.keyboardX + r.Left, 128, synth.keyboardX + r.Right, 139};
        Limage ref;
        ASSERT_TRUE(ref.create(980, 290));
        ref.fill(synth.panelColour);
        Canvas& c = ref.canvas();
        c.setFontHeight(-11);
        c.setFontBold(false);
        c.setFontColour(keyLabels);
        c.setTextTransparent(true);
        c.textOut(cx - c.textWidth(text) / 2, y0 - c.textHeight(text) / 2, text);
        SCOPED_TRACE(text);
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
    for (int32_t d = -4; d <= 4; ++d) {
        strokes.push_back({centre(26) - 1 + d, yw + 1}); // left arrow
        strokes.push_back({centre(29) - 1 + d, yw + 1}); // right arrow
        strokes.push_back({centre(27), yb + d});         // up arrow
    }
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
    synth.keyDown(117); // F6
    expectLabelPixels({{522, 128}, {816, 128}});
    // Where F6 stood: only the top row is sure to be free of key labels.
    EXPECT_EQ(windowPixel(*Fmain, 669, 128), synth.panelColour);
    EXPECT_EQ(windowPixel(*Fmain, 685, 128), synth.panelColour);
    expectLabel(synth, 48, "R");
    synth.keyDown(118); // F7
    expectLabelPixels({{649, 128}, {668, 128}});
    expectLabel(synth, 60, "R");
    // = and ] would name keys 73 and 74: nothing is drawn for them, and key
    // 72 carries "[".
    expectLabel(synth, 72, "[");
}

TEST_F(KeyLabelTest, AKeyWithoutACharacterIsLeftBlankAndTheOthersStillShow)
{
    headless::setKeyLabel('R', 0);
    MidiSynth& synth = layOutWithLabels();
    const TRect r = synth.keyboard.keyRect(36);
    EXPECT_FALSE(anyPixelOf(*Fmain, {synth.keyboardX + r.Left, 276, synth.keyboardX + r.Right, 288}, keyLabels));
    expectLabel(synth, 38, "T");
}

TEST_F(KeyLabelTest, LabelsOffLeavesBothStripsPlain)
{
    MidiSynth& synth = layOutWithLabels();
    synth.keyDown(112); // F1
    EXPECT_FALSE(anyPixelOf(*Fmain, {38, 128, 942, 139}, keyLabels));
    EXPECT_FALSE(anyPixelOf(*Fmain, {38, 276, 942, 288}, keyLabels));
    EXPECT_EQ(windowPixel(*Fmain, 300, 133), synth.panelColour);
}
