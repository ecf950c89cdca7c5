/*
 * Draws a window's buttons and faders and offers each press or drag to them in list order until
 * one takes it. Which fader is being dragged is kept in the shared state, not here: mouseDown
 * clears it, a hit fader sets it, and mouseDrag moves just that one.
 */
#include "gfx/ScControls.h"

#include "gfx/ControlContext.h"

ScControls::~ScControls()
{
    for (ScFader& f : faders)
        if (activeFader() == &f)
            activeFader() = nullptr;
}

ScButton& ScControls::addButton(const ScButton& button)
{
    buttons.append(button);
    return buttons.at(buttons.top);
}

ScFader& ScControls::addFader(const ScFader& fader)
{
    faders.append(fader);
    return faders.at(faders.top);
}

void ScControls::drawAll()
{
    if (!controlContext().drawingEnabled)
        return;
    for (ScButton& b : buttons)
        drawButton(b);
    for (ScFader& f : faders)
        drawFader(f);
}

void ScControls::redrawBound(const void* address)
{
    if (!controlContext().drawingEnabled)
        return;
    for (ScButton& b : buttons)
        if (b.boolTarget == address)
            drawButton(b);
    for (ScFader& f : faders)
        if (f.value == address)
            drawFader(f);
}

void* ScControls::mouseDown(int32_t x, int32_t y)
{
    activeFader() = nullptr;
    // A plain button also ends the search, with its null target as the result.
    for (ScButton& b : buttons)
        if (b.pressButton(x, y))
            return b.boolTarget;
    for (ScFader& f : faders)
        if (f.dragFader(x, y, true))
            return f.value;
    return nullptr;
}

void* ScControls::mouseDrag(int32_t x, int32_t y)
{
    for (ScFader& f : faders)
        if (f.dragFader(x, y, false))
            return f.value;
    return nullptr;
}

void ScControls::mouseUp()
{
    for (ScButton& b : buttons) {
        if (b.pressed) {
            // Cleared first, since drawButton picks the raised or pushed-in look from it.
            b.pressed = 0;
            drawButton(b);
        }
    }
}
