/*
 * Maps mouse positions along a horizontal track to a double between 0 and 1 that is owned
 * elsewhere, and draws track and knob from it. A press records the starting value and point, and
 * later drag calls compute from those while this fader is the shared active one. dragFader returns
 * true only when the value changed, and has redrawn the fader by then.
 */
#include "gfx/ScFader.h"

#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/ControlContext.h"
#include "gfx/Geometry.h"

#include <cstdlib>

namespace {

constexpr int32_t margin = 18;    // from each end of rect to the knob centre's travel
constexpr int32_t knobReach = 17; // a press this near the knob centre grabs it

double limit(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

void line(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
}

} // namespace

void ScFader::setupFader(int32_t x, int32_t y, int32_t travel, const AnsiString& newCaption, double* target)
{
    caption = newCaption;
    value = target;
    // The margins are added to travel: a travel of 100 at x 10 gives a rect from 10 to 146, with
    // the knob centre moving from 28 to 128.
    rect = {x, y, x + travel + 2 * margin, y + 17};
}

bool ScFader::dragFader(int32_t x, int32_t y, bool down)
{
    if (value == nullptr)
        return false;
    const bool hit = down && pointInRect(x, y, rect);
    // Noted before the return for an unchanged value, so a press that only grabs the knob returns
    // false yet starts a drag.
    if (hit)
        activeFader() = this;
    if (!hit && (down || activeFader() != this))
        return false;
    const int32_t left = rect.Left + margin, right = rect.Right - margin;
    const int32_t span = right - left;
    if (span < 1)
        return false;
    const double v = *value;
    double next;
    if (down) {
        // With the value 0.5 on a track from 28 to 128 the knob is at 78. A press at 110 is 32
        // away and sets 0.82; one at 90 keeps 0.5.
        const auto knob = static_cast<int32_t>(left + v * span + 0.5);
        // Off the knob the value jumps to the point; on it the knob is
        // grabbed where it is, so a press alone never moves it.
        next = std::abs(knob - x) > knobReach ? limit(static_cast<double>(x - left) / span) : v;
        grabValue = next;
        grabX = x;
    } else {
        // Measured from the grab, not from the last step, so a pointer that overshoots the end and
        // comes back meets the knob at the same spot. Grabbed at 90 with 0.5, a move to 100 gives
        // 0.6.
        next = grabValue + static_cast<double>(x - grabX) / span;
    }
    next = limit(next);
    if (next == v)
        return false;
    *value = next;
    drawFader(*this);
    return true;
}

void drawFader(ScFader& fader)
{
    if (!controlsCanDraw() || fader.value == nullptr)
        return;
    Limage& target = *controlContext().targetImage;
    Canvas& c = target.canvas();
    const TRect& r = fader.rect;
    const TColor face = fader.faceColour;
    // Each shade is truncated before the next is derived: a face channel of 192 gives base 157, hi
    // 183 and lo 138.
    const TColor base = scaleColour(face, 0.82f);
    const TColor hi = scaleColour(base, 1.17f);
    const TColor lo = scaleColour(base, 0.88f);
    const int32_t mid = (r.Top + r.Bottom) / 2;
    const double v = limit(*fader.value);

    c.setFontColour(fader.textColour);
    c.setTextTransparent(true);
    c.setFontBold(false);
    c.setFontHeight(-11);
    c.textOut((r.Left + r.Right) / 2 - c.textWidth(fader.caption) / 2 + 1, r.Top - 2, fader.caption);
    c.setTextTransparent(false);

    // Body, with a bevel one pixel outside rect.
    fillSolid(c, base, r.Left, r.Top, r.Right + 1, r.Bottom + 1);
    c.setBrushColour(scaleColour(face, 0.6f));
    c.frameRect({r.Left, r.Top, r.Right + 1, r.Bottom + 1});
    c.setPenColour(lo);
    line(c, r.Left - 1, r.Top - 1, r.Right + 1, r.Top - 1);
    line(c, r.Left - 1, r.Top - 1, r.Left - 1, r.Bottom + 1);
    c.setPenColour(hi);
    line(c, r.Left, r.Bottom + 1, r.Right + 1, r.Bottom + 1);
    line(c, r.Right + 1, r.Bottom + 1, r.Right + 1, r.Top - 1);
    c.setPenColour(scaleColour(base, 0.93f));
    line(c, r.Left + 1, r.Top + 1, r.Right, r.Top + 1);
    line(c, r.Left + 1, r.Top + 1, r.Left + 1, r.Bottom);

    // Groove.
    fillSolid(c, scaleColour(face, 0.88f), r.Left + 12, mid - 2, r.Right - 11, mid + 5);
    fillSolid(c, scaleColour(face, 0.7f), r.Left + 12, mid + 1, r.Right - 11, mid + 2);

    // Knob.
    const auto n = static_cast<int32_t>(r.Left + margin + (r.Right - r.Left - 2 * margin) * v);
    gradientFill(c, n - 17, r.Top + 2, n + 17, r.Bottom - 1, scaleColour(base, 0.93f), scaleColour(base, 1.1f), 0);
    c.setPenColour(hi);
    line(c, n - 17, r.Top + 1, n + 17, r.Top + 1);
    line(c, n - 17, r.Top + 1, n - 17, r.Bottom - 1);
    c.setPenColour(lo);
    line(c, n - 16, r.Bottom - 1, n + 18, r.Bottom - 1);
    line(c, n + 17, r.Top + 2, n + 17, r.Bottom);

    // Level marks: six bars rising to the right, dim at zero.
    c.setBrushColour(v == 0.0 ? scaleColour(face, 0.3f) : controlContext().ledColour);
    // Bars are two pixels wide with a gap of one; bar i is i + 1 rows high, and all end on row mid
    // + 3.
    for (int32_t i = 0; i < 6; ++i)
        c.fillRect({n - 8 + 3 * i, mid + 3 - i, n - 6 + 3 * i, mid + 4});

    copyToCanvas(target, *controlContext().windowCanvas, r, 0, 0);
}
