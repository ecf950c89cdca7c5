/*
 * Paints a button's two faces once and later copies the fitting one to the shared picture and the
 * window. The bound bool is read at every draw, so the button keeps no on/off state of its own. A
 * press marks the button and redraws it; ScControls::mouseUp clears the mark and raises it again.
 */
#include "gfx/ScButton.h"

#include "gfx/Blit.h"
#include "gfx/ButtonFace.h"
#include "gfx/CanvasOps.h"
#include "gfx/ControlContext.h"
#include "gfx/Geometry.h"

void ScButton::setupPushButton(int32_t x, int32_t y, int32_t width, int32_t height, const AnsiString& caption)
{
    boolTarget = nullptr;
    setupButton(x, y, width, height, caption);
}

void ScButton::setupToggleButton(int32_t x, int32_t y, int32_t width, int32_t height, const AnsiString& caption,
                                 bool* target)
{
    // Set before setupButton, which reads it to decide whether the faces get a lamp.
    boolTarget = target;
    setupButton(x, y, width, height, caption);
}

void ScButton::setupButton(int32_t x, int32_t y, int32_t width, int32_t height, const AnsiString& caption)
{
    const AnsiString text = caption.empty() ? AnsiString(" ") : caption;
    pressed = 0;
    rect = {x, y, x + width, y + height};
    offFace.create(width, height);
    onFace.create(width, height);
    const bool toggle = boolTarget != nullptr;
    paintButtonFace(*this, offFace, text, toggle ? lampOff : lampNone);
    paintButtonFace(*this, onFace, text, toggle ? lampOn : lampNone);
}

bool ScButton::pressButton(int32_t x, int32_t y)
{
    // pointInRect includes Bottom, so one is taken off: a button at y 10 with height 20 is hit
    // from 10 to 29.
    if (!pointInRect(x, y, {rect.Left, rect.Top, rect.Right, rect.Bottom - 1}))
        return false;
    pressed = 1;
    if (boolTarget != nullptr)
        *boolTarget = !*boolTarget;
    drawButton(*this);
    return true;
}

void drawButton(ScButton& button)
{
    if (!controlsCanDraw())
        return;
    const Limage& face = (button.boolTarget != nullptr && *button.boolTarget) ? button.onFace : button.offFace;
    if (!face.isValid())
        return;
    Limage& target = *controlContext().targetImage;
    const TRect& r = button.rect;
    if (!button.pressed) {
        target.canvas().draw(r.Left, r.Top, face.surface());
    } else {
        // Pushed in: the face one pixel lower, with a darker line under the
        // top edge and inside the left edge; the bottom rows keep the border.
        target.setClip(r.Left, r.Top, r.Right, r.Bottom - 2);
        blitTinted(face, target, r.Left, r.Top + 1, -1, 0x00FFFFFF, MultiplyTable);
        Limage shade;
        if (shade.create(face.width, 1))
            blitBlend(shade.fill(0x00E0E0E0), target, r.Left, r.Top + 2, MultiplyTable);
        // Refused for a face under three rows high, which then goes without the left line.
        if (shade.create(1, face.height - 2))
            blitBlend(shade.fill(0x00D8D8D8), target, r.Left + 1, r.Top + 2, MultiplyTable);
        // The clip belongs to the shared picture and would cut later copies into it.
        target.resetClip();
    }
    copyToCanvas(target, *controlContext().windowCanvas, r, 0, 0);
}
