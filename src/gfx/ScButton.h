#pragma once
// A drawn button: a plain push button, or a toggle bound to a bool of its
// owner. Its two faces are painted once at setup and copied to the window
// whenever it is drawn.
#include "gfx/Limage.h"
#include "gfx/ScControl.h"
#include "platform/Types.h"

#include <cstdint>

struct ScButton : ScControl {
    bool* boolTarget = nullptr; // toggled by a press; null for a plain button
    Limage onFace;              // shown while the target is true
    Limage offFace;             // shown otherwise
    uint8_t pressed = 0;        // from a hit until the mouse is released

    void setupPushButton(int32_t x, int32_t y, int32_t width, int32_t height, const AnsiString& caption);
    void setupToggleButton(int32_t x, int32_t y, int32_t width, int32_t height, const AnsiString& caption,
                           bool* target);
    void setupButton(int32_t x, int32_t y, int32_t width, int32_t height, const AnsiString& caption);

    // A hit on rect without its bottom row presses the button, flips its
    // target and draws it.
    bool pressButton(int32_t x, int32_t y);
};

// Copies the face for the current state (pushed in while pressed) into the
// context's picture and the button's rect on to the window.
void drawButton(ScButton& button);
