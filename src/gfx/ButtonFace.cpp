/*
 * Paints a button face in layers, each over the last: frame, bevel lines, shaded plate, caption
 * and, for lampOff and lampOn, the lamp on top. The shades are scaled from the button's own
 * colours. Bold and transparent text are switched off again after the caption, while the font
 * height, pen and brush keep the last values used.
 */
#include "gfx/ButtonFace.h"

#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"

namespace {

void line(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
}

} // namespace

void paintButtonFace(const ScControl& button, Limage& face, const AnsiString& caption, int32_t state)
{
    if (!face.isValid())
        return;
    Canvas& c = face.canvas();
    const int32_t w = face.width, h = face.height;
    const TColor base = scaleColour(button.faceColour, 0.85f);
    // Each scaling truncates: a channel of 200 gives 170 in base, 195 in hi and 152 in lo.
    const TColor hi = scaleColour(base, 1.15f);
    const TColor lo = scaleColour(base, 0.9f);

    c.setBrushColour(scaleColour(button.faceColour, 0.58f));
    c.frameRect({0, 0, w, h});
    c.setPenColour(hi);
    line(c, 1, 1, w - 1, 1);
    line(c, 1, 1, 1, h - 2);
    c.setPenColour(lo);
    line(c, w - 2, 2, w - 2, h - 1);
    line(c, 1, h - 2, w - 1, h - 2);
    // Darker at the top, lighter at the bottom; it covers the bevel columns
    // between rows 2 and h - 3.
    gradientFill(c, 1, 2, w - 2, h - 3, scaleColour(base, 0.93f), scaleColour(base, 1.07f), 0);

    const TColor ink = scaleColour(button.textColour, 0.9f);
    c.setPenColour(ink);
    c.setBrushColour(ink);
    c.setFontColour(ink);
    c.setFontBold(true);
    c.setTextTransparent(true);
    c.setFontHeight(-11);
    const int32_t tx = w / 2 - c.textWidth(caption) / 2;
    const int32_t ty = (state == lampNone ? h / 2 - 1 : h / 2) - c.textHeight(caption) / 2;
    c.textOut(tx, ty, caption);
    c.setTextTransparent(false);
    c.setFontBold(false);

    if (state != lampOff && state != lampOn)
        return;
    const int32_t half = w < 40 ? 7 : 15;
    const int32_t x0 = w / 2 - half;
    // An odd width gets one more lamp column to keep the margins equal: w = 61 gives x0 = 15 and
    // x1 = 46, with 15 free columns on either side.
    const int32_t x1 = w / 2 + half + (w % 2 == 1 ? 1 : 0);
    c.setPenColour(hi);
    line(c, x0 - 1, 4, x1 + 1, 4);
    line(c, x1, 2, x1, 4);
    c.setPenColour(lo);
    line(c, x0, 1, x1, 1);
    line(c, x0 - 1, 1, x0 - 1, 4);
    c.setBrushColour(state == lampOn ? controlContext().ledColour : scaleColour(base, 0.7f));
    c.fillRect({x0, 2, x1, 4});
}
