// Text in "Tahoma": measurements as Windows reports them for this font, the
// placement of the text cell, and both kinds of glyph.
#include "gfx/Canvas.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

struct WidthCase {
    const char* text;
    int32_t em;
    bool bold;
    int32_t width;
    int32_t height;
};

// Ink rows of a picture that started white: the first and last row that
// holds anything else.
std::pair<int32_t, int32_t> inkRows(const Limage& p)
{
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (at(p, x, y) != 0xFFFFFF) {
                if (first < 0)
                    first = y;
                last = y;
            }
    return {first, last};
}

} // namespace

TEST(Text, WidthsAndHeightsAreThoseOfTheTahomaMetricFont)
{
    const WidthCase cases[] = {
        {"Piano", 11, false, 26, 13},     {"Output", 11, false, 34, 13},
        {"Sustain", 11, false, 35, 13},   {"Volume", 11, false, 34, 13},
        {"Transpose", 11, false, 50, 13}, {"Kelvara Virtual Piano Keyboard", 17, true, 271, 21},
        {"", 10, false, 0, 12},           {"", 20, false, 0, 24},
    };
    Limage p;
    p.create(4, 4);
    Canvas& c = p.canvas();
    for (const WidthCase& w : cases) {
        SCOPED_TRACE(w.text);
        c.setFontHeight(-w.em);
        c.setFontBold(w.bold);
        EXPECT_EQ(c.textWidth(w.text), w.width);
        EXPECT_EQ(c.textHeight(w.text), w.height);
    }
}

TEST(Text, TheTopOfTheCellIsAtY)
{
    Limage p;
    p.create(40, 40);
    p.fill(0xFFFFFF);
    Canvas& c = p.canvas();
    c.setFontHeight(-11);
    c.setTextTransparent(true);
    c.textOut(2, 10, "H"); // capital H: from the cap height down to the baseline
    const auto [first, last] = inkRows(p);
    EXPECT_EQ(last, 10 + 11 - 1); // baseline at top + ascent 11
    EXPECT_GT(first, 10);
    EXPECT_EQ(c.penPos(), (TPoint{2 + c.textWidth("H"), 10}));

    p.fill(0xFFFFFF);
    c.textOut(2, 10, "g"); // a descender reaches into the cell's bottom rows
    EXPECT_LE(inkRows(p).second, 10 + 13 - 1);
    EXPECT_GT(inkRows(p).second, 10 + 11 - 1);
}

TEST(Text, OpaqueTextFillsItsCellWithTheBrush)
{
    Limage p;
    p.create(60, 20);
    p.fill(0xFFFFFF);
    Canvas& c = p.canvas();
    c.setFontHeight(-11);
    c.setBrushColour(0x00FF00);
    c.setFontColour(0x0000FF);
    c.textOut(3, 2, "Piano");
    EXPECT_EQ(at(p, 3, 2), 0x00FF00);
    EXPECT_EQ(at(p, 3 + 26 - 1, 2 + 13 - 1), 0x00FF00);
    EXPECT_EQ(at(p, 3 + 26, 2), 0xFFFFFF);
    EXPECT_EQ(at(p, 3, 2 + 13), 0xFFFFFF);
}

namespace {

// Text in black on a white picture 30 pixels high, from its top left corner.
void blackOnWhite(Limage& p, int32_t width, int32_t em, bool bold, const AnsiString& text)
{
    p.create(width, 30);
    p.fill(0xFFFFFF);
    Canvas& c = p.canvas();
    c.setFontHeight(-em);
    c.setFontBold(bold);
    c.setFontColour(0x000000);
    c.setTextTransparent(true);
    c.textOut(0, 0, text);
}

} // namespace

TEST(Text, SmallTextIsCrispAndLargeTextIsSmoothed)
{
    auto colours = [](int32_t em, bool bold) {
        Limage p;
        blackOnWhite(p, 120, em, bold, "Sustain Piano");
        std::set<TColor> s;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                s.insert(at(p, x, y));
        return s;
    };
    EXPECT_EQ(colours(11, false), (std::set<TColor>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(colours(11, true), (std::set<TColor>{0x000000, 0xFFFFFF}));
    EXPECT_GT(colours(17, true).size(), 2u);
}

TEST(Text, TheClipLimitsText)
{
    Limage p;
    p.create(60, 20);
    p.fill(0xFFFFFF);
    Canvas& c = p.canvas();
    c.setFontHeight(-11);
    c.setBrushColour(0x00FF00);
    c.setClipRect({0, 0, 10, 20});
    c.textOut(0, 0, "Transpose");
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 10; x < 60; ++x)
            ASSERT_EQ(at(p, x, y), 0xFFFFFF);
}

// Bold at 17 pixels (the titles and the splash's address) is drawn heavier
// than regular text, while its widths stay those of the bold face; the
// 11-pixel bold captions keep the face's own crisp bitmaps.
TEST(Text, BoldAtSeventeenHasHeavierStrokesAtTheBoldFacesWidths)
{
    const AnsiString title = "Kelvara Virtual Piano Keyboard";
    // Darkness of the text drawn in black on white, in pixels' worth.
    auto ink = [&](int32_t em, bool bold) {
        Limage p;
        blackOnWhite(p, 320, em, bold, title);
        double sum = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                sum += (255 - (at(p, x, y) & 0xFF)) / 255.0;
        return sum;
    };
    const double regular17 = ink(17, false), bold17 = ink(17, true);
    const double regular11 = ink(11, false), bold11 = ink(11, true);
    EXPECT_GT(bold17, 1.4 * regular17) << "ink " << regular17 << " " << bold17;
    // The face's own bold bitmaps at 11 pixels are heavier already; they are
    // not thickened a second time.
    EXPECT_GT(bold11, 1.2 * regular11) << regular11 << " " << bold11;
    EXPECT_LT(bold11, 1.8 * regular11) << regular11 << " " << bold11;

    Limage p;
    p.create(4, 4);
    Canvas& c = p.canvas();
    c.setFontHeight(-17);
    c.setFontBold(true);
    EXPECT_EQ(c.textWidth(title), 271);
    EXPECT_EQ(c.textWidth("K"), 12);
}
