/*
 * Helpers that work through the canvas's own pen, brush and clip, so those settings do not survive
 * a call. The gradient and the clip take rectangles that include their right and bottom edges, and
 * add 1 where they pass them to the canvas, which leaves those edges out.
 */
#include "gfx/CanvasOps.h"

#include "gfx/Colour.h"
#include "gfx/Geometry.h"

void gradientFill(Canvas& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor from, TColor to,
                  uint8_t horizontal)
{
    if (right < left || bottom < top)
        return;
    // n counts the steps between lines: rows 2 to 6 give n = 4 and five lines, and a red from 100
    // to 200 runs 100, 125, 150, 175, 200. A single line has n = 0 and takes the from colour.
    const int32_t n = horizontal ? right - left : bottom - top;
    const float step = n == 0 ? 0.0f : 1.0f / static_cast<float>(n);
    int32_t r0, g0, b0, r1, g1, b1;
    splitColour(from, r0, g0, b0);
    splitColour(to, r1, g1, b1);
    auto channel = [](int32_t a, int32_t b, float t) {
        return static_cast<int32_t>(static_cast<float>(a) + static_cast<float>(b - a) * t);
    };
    for (int32_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) * step;
        const TColor c = packColour(channel(r0, r1, t), channel(g0, g1, t), channel(b0, b1, t));
        canvas.setPenColour(c);
        canvas.setBrushColour(c);
        if (horizontal) {
            canvas.moveTo(left + i, top);
            canvas.lineTo(left + i, bottom + 1);
        } else {
            canvas.moveTo(left, top + i);
            canvas.lineTo(right + 1, top + i);
        }
    }
}

void clipCanvas(Canvas& canvas, const TRect& rect)
{
    canvas.setClipRect({rect.Left, rect.Top, rect.Right + 1, rect.Bottom + 1});
}

void unclipCanvas(Canvas& canvas)
{
    canvas.clearClip();
}

void drawLine(Canvas& canvas, TColor colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    canvas.setPenColour(colour);
    canvas.moveTo(x0, y0);
    canvas.lineTo(x1, y1);
}

void fillSolid(Canvas& canvas, TColor colour, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    canvas.setBrushStyle(BrushStyle::Solid);
    canvas.setBrushColour(colour);
    canvas.fillRect({left, top, right, bottom});
}

void copyToCanvas(const Limage& source, Canvas& canvas, const TRect& rect, int32_t x, int32_t y)
{
    if (isRectUnset(rect) || !source.isValid())
        return;
    TRect moved;
    offsetRect(moved, rect, x, y);
    // draw places the whole source, so it is the clip that picks out rect. The canvas holds one
    // clip, so one set earlier is gone after this.
    clipCanvas(canvas, moved);
    canvas.draw(x, y, source.surface());
    unclipCanvas(canvas);
}
