/*
 * Draws an accent-coloured plate with two lines of text into the shared off-screen picture and
 * answers hit tests against what was last drawn. A paint stores the panel's rectangle, so panelHit
 * depends on a paint having run while drawing was possible. The frame is shaded from the face
 * colour and comes first, because the plate then covers its inside.
 */
#include "gfx/DisplayPanel.h"

#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/ControlContext.h"
#include "gfx/Geometry.h"

namespace {

void line(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
}

} // namespace

void paintDisplayPanel(DisplayPanel& panel, int32_t x, int32_t y, int32_t width, int32_t height,
                       const AnsiString& label, const AnsiString& text, uint8_t copyNow)
{
    if (!controlsCanDraw())
        return;
    Limage& target = *controlContext().targetImage;
    Canvas& c = target.canvas();

    panel.colour = controlContext().faceColour;
    panel.rect = {x, y, x + width, y + height};
    // With every edge at -1, no point with non-negative coordinates hits a zone.
    for (TRect& z : panel.zones)
        z = {-1, -1, -1, -1};

    c.setPenColour(scaleColour(panel.colour, 0.8f));
    line(c, x, y, x + width, y);
    line(c, x, y, x, y + height);
    c.setPenColour(scaleColour(panel.colour, 1.15f));
    line(c, x + width, y + 1, x + width, y + height + 1);
    line(c, x + 1, y + height, x + width, y + height);
    c.setBrushColour(scaleColour(panel.colour, 0.93f));
    c.fillRect({x + 1, y + 1, x + width, y + height});

    const TColor a = controlContext().accentColour;
    panel.colour = a;
    panel.secondColour = a;
    // Channels saturate: an accent red of 232 times 1.2 is 278.4 and becomes 255, while a green of
    // 128 becomes 153.
    gradientFill(c, x + 2, y + 2, x + width - 2, y + height - 2, scaleColour(a, 1.2f), scaleColour(a, 1.0f), 0);

    // Long text is cut two pixels before the right edge. The canvas is shared, so the clip has to
    // come off again below.
    clipCanvas(c, {panel.rect.Left, panel.rect.Top, panel.rect.Right - 2, panel.rect.Bottom});
    c.setFontColour(scaleColour(a, 0.35f));
    c.setFontBold(false);
    c.setTextTransparent(true);
    c.setFontHeight(-11);
    c.textOut(x + 7, height < 30 ? y + 4 : y + 7, label);
    c.setTextTransparent(false);
    c.setTextTransparent(true);
    c.setFontHeight(-20);
    c.textOut(x + 7, y + 19, text);
    c.setTextTransparent(false);
    unclipCanvas(c);

    if (copyNow)
        copyToCanvas(target, *controlContext().windowCanvas,
                     {panel.rect.Left, panel.rect.Top - 20, panel.rect.Right, panel.rect.Bottom}, 0, 0);
}

bool panelHit(const DisplayPanel& panel, int32_t x, int32_t y, int32_t zone)
{
    if (zone == -1)
        return pointInRect(x, y, panel.rect);
    if (zone >= 0 && zone <= 4)
        return pointInRect(x, y, panel.zones[zone]);
    return false;
}
