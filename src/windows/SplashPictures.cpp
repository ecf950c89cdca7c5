/*
 * Paints one of four small pictures from shapes, gradients and text into an image the caller
 * supplies. paintSplashPicture checks the number, creates the image at that picture's fixed size
 * and hands it to one painter. The painters work from back to front, so later shapes cover earlier
 * ones and the order of the calls matters. Their coordinates are mostly absolute pixels that fit
 * only the size in the table, so a size and its painter have to change together.
 */
#include "windows/SplashPictures.h"

#include "gfx/AntialiasPen.h"
#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"

#include <cmath>
#include <numbers>

namespace {

void frame(Canvas& c, TColor colour, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    c.setBrushStyle(BrushStyle::Solid);
    c.setBrushColour(colour);
    c.frameRect({left, top, right, bottom});
}

void disc(Limage& p, TColor colour, double cx, double cy, double r)
{
    p.canvas().setBrushStyle(BrushStyle::Solid);
    AntialiasPen().setTarget(&p).setColour(colour).circle(cx, cy, r, 1);
}

// A dark plate with a faint top light, the ground of pictures 1, 2 and 4.
void plate(Limage& p, TColor top, TColor bottom)
{
    gradientFill(p.canvas(), 0, 0, p.width - 1, p.height - 1, top, bottom, 0);
    // The rim is the top colour made 1.6 times brighter, so it follows whatever ground colour the
    // caller picks. It comes after the gradient, which would otherwise cover it.
    frame(p.canvas(), scaleColour(top, 1.6f), 0, 0, p.width, p.height);
}

void keyboard(Limage& p)
{
    Canvas& c = p.canvas();
    plate(p, packColour(46, 50, 58), packColour(22, 24, 28));
    // Control strip: a small display and a lit lamp.
    fillSolid(c, packColour(18, 20, 24), 4, 4, 52, 10);
    fillSolid(c, packColour(80, 150, 190), 6, 6, 22, 8);
    disc(p, packColour(255, 140, 60), 47, 6.5, 1.5);
    // Eight white keys of six pixels, one octave C to C.
    const int32_t x0 = 4, top = 13, bottom = 39, keyWidth = 6;
    for (int32_t k = 0; k < 8; ++k) {
        // Key 1 starts at x = 10: its gradient runs from 10 to 14 and the dividing line takes
        // column 15, the last of its six.
        const int32_t x = x0 + k * keyWidth;
        gradientFill(c, x, top, x + keyWidth - 2, bottom - 1, packColour(214, 214, 208), packColour(250, 250, 246), 0);
        drawLine(c, packColour(70, 72, 78), x + keyWidth - 1, top, x + keyWidth - 1, bottom);
    }
    drawLine(c, packColour(70, 72, 78), x0 - 1, top, x0 - 1, bottom);
    drawLine(c, packColour(70, 72, 78), x0 - 1, bottom, x0 + 8 * keyWidth, bottom);
    // Black keys after C, D, F, G and A.
    for (int32_t k : {0, 1, 3, 4, 5}) {
        // Centres the black key on the divider to the right of white key k: for k = 0 it starts at
        // 7 and is five wide, around the divider at column 9. Leaving out k = 2 gives the gap
        // between E and F.
        const int32_t x = x0 + (k + 1) * keyWidth - 3;
        fillSolid(c, packColour(20, 20, 24), x, top, x + 5, top + 15);
        drawLine(c, packColour(90, 92, 100), x + 1, top + 13, x + 4, top + 13);
    }
}

void drumPads(Limage& p)
{
    Canvas& c = p.canvas();
    plate(p, packColour(40, 40, 48), packColour(18, 18, 22));
    const TColor colours[4] = {packColour(240, 120, 50), packColour(60, 190, 180), packColour(150, 100, 230),
                               packColour(170, 210, 70)};
    for (int32_t i = 0; i < 4; ++i) {
        // The remainder picks the column and the quotient the row, so pad 3 lands at (28, 28). A
        // step of 24 with pads 22 wide leaves a gap of two pixels.
        const int32_t x = 4 + (i % 2) * 24, y = 4 + (i / 2) * 24;
        const TColor pad = colours[i];
        // The top-left pad is the one being hit: it glows.
        const float level = i == 0 ? 1.0f : 0.55f;
        gradientFill(c, x, y, x + 21, y + 21, scaleColour(pad, level * 0.8f), scaleColour(pad, level * 0.45f), 0);
        frame(c, scaleColour(pad, level), x, y, x + 22, y + 22);
        drawLine(c, scaleColour(pad, level * 1.3f), x + 1, y + 1, x + 21, y + 1);
    }
    // The two discs share the centre of the top-left pad, 4 + 11 = 15; the smaller, brighter one
    // goes on last as the core of the glow.
    disc(p, packColour(255, 200, 150), 15, 15, 4);
    disc(p, packColour(255, 240, 220), 15, 15, 1.5);
}

// A word in a warm gradient over a sound wave, on black.
void wordmark(Limage& p)
{
    Canvas& c = p.canvas();
    p.fill(0);
    Limage ink;
    // When a scratch image can't be created, the painter stops with what it has drawn so far, here
    // a plain black picture.
    if (!ink.create(p.width, p.height))
        return;
    ink.fill(0);
    Canvas& ic = ink.canvas();
    ic.setFontName("Tahoma");
    ic.setFontHeight(-40);
    ic.setFontBold(true);
    ic.setTextTransparent(true);
    // The letters are white on black because this image serves as a mask for the gradient below.
    ic.setFontColour(0x00FFFFFF);
    const AnsiString word = "Kelvara";
    // The font has to be set before this line, since the centring depends on the measured width of
    // the word.
    ic.textOut((p.width - ic.textWidth(word)) / 2, 8, word);

    Limage gold;
    if (!gold.create(p.width, p.height))
        return;
    gradientFill(gold.canvas(), 0, 8, p.width - 1, 52, packColour(255, 226, 160), packColour(196, 122, 52), 0);
    // Multiplying keeps the gradient where the ink is white and leaves black where there is none,
    // so the letters take on the gold.
    blitBlend(gold, ink, 0, 0, MultiplyTable);
    blitKeyed(ink, p, 0, 0, -1);

    // The wave swells toward the middle and dies away at both ends.
    AntialiasPen pen;
    pen.setTarget(&p).setColour(packColour(110, 190, 235));
    const double pi = std::numbers::pi;
    for (double x = 14; x <= p.width - 15; x += 0.25) {
        // u runs from 0 at x = 14 to 1 at x = 165 in the 180 pixel picture. The first sine is the
        // envelope, zero at both ends; the second makes four and a half waves. At u = 0.5 both are
        // 1, so y is 73, the lowest point. Steps of a quarter pixel keep the steep parts joined.
        const double u = (x - 14) / (p.width - 29);
        const double y = 66 + 7 * std::sin(pi * u) * std::sin(u * 9 * pi);
        pen.plot(x, y);
    }
    c.setFontName("Tahoma");
    c.setFontHeight(-10);
    c.setFontBold(false);
    c.setTextTransparent(true);
    c.setFontColour(packColour(150, 170, 180));
    const AnsiString tag = "M U S I C   A P P S";
    c.textOut((p.width - c.textWidth(tag)) / 2, 74, tag);
}

void guitar(Limage& p)
{
    Canvas& c = p.canvas();
    plate(p, packColour(44, 46, 54), packColour(20, 21, 25));
    const TColor wood = packColour(206, 128, 56);
    const TColor edge = packColour(110, 60, 24);
    // Body: the lower and upper bouts, the edge first, then the top.
    disc(p, edge, 25, 31, 19);
    // Both edge discs come before either wooden one, so no edge colour is left across the middle
    // of the body. The wooden radii are 1.5 smaller, which leaves the rim.
    disc(p, edge, 47, 31, 14.5);
    disc(p, wood, 25, 31, 17.5);
    disc(p, wood, 47, 31, 13);
    // Fills the waist between the two bouts, covering the edge colour still showing there.
    fillSolid(c, wood, 28, 22, 46, 41);
    disc(p, packColour(34, 20, 12), 44, 31, 6);
    // Neck, frets and head.
    fillSolid(c, packColour(92, 56, 30), 58, 28, 92, 35);
    for (int32_t x = 62; x < 92; x += 5)
        drawLine(c, packColour(190, 190, 180), x, 28, x, 35);
    fillSolid(c, packColour(70, 40, 22), 91, 25, 101, 38);
    for (int32_t y : {26, 30, 33, 36})
        disc(p, packColour(210, 210, 200), 96, y, 1);
    // Bridge and strings.
    fillSolid(c, packColour(50, 30, 16), 17, 25, 21, 38);
    // The strings go on last, because they run from the middle of the bridge over the sound hole
    // and the neck to the pegs at x = 96.
    for (int32_t y : {29, 30, 32, 33})
        drawLine(c, packColour(225, 222, 205), 19, y, 96, y);
}

} // namespace

bool paintSplashPicture(int32_t which, Limage& picture)
{
    struct Size {
        int32_t width, height;
    };
    static constexpr Size sizes[splashPictureCount] = {{56, 43}, {54, 54}, {180, 86}, {103, 62}};
    // Numbers start at 1, and this test guards the table index below. A refused number leaves the
    // caller's picture untouched.
    if (which < 1 || which > splashPictureCount)
        return false;
    const Size s = sizes[which - 1];
    if (!picture.create(s.width, s.height))
        return false;
    switch (which) {
    case 1:
        keyboard(picture);
        break;
    case 2:
        drumPads(picture);
        break;
    case 3:
        wordmark(picture);
        break;
    // Only 4 can get here, since the range was checked above.
    default:
        guitar(picture);
        break;
    }
    picture.resetClip();
    return true;
}
