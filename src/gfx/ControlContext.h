#pragma once
// What every drawn control reads when it draws: the picture it draws into,
// the window canvas that changed rectangles go to, whether drawing is on yet,
// and the default colours. One value for the process; a window that shows
// controls of its own saves it, sets its own and restores it afterwards.
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "platform/Types.h"

#include <cstdint>

struct ControlContext {
    uint8_t drawingEnabled = 0;       // nothing is drawn until the main window's layout sets it
    Limage* targetImage = nullptr;    // the window's off-screen picture
    Canvas* windowCanvas = nullptr;   // the window's own canvas
    TColor faceColour = 0x00C0C0C0;   // given to each control when it is constructed
    TColor textColour = 0x00000000;   // likewise
    TColor ledColour = 0x0000FFFF;    // a lit lamp, the fader's level marks
    TColor accentColour = 0x001880E8; // the display panel
};

extern ControlContext controlContext;

// Drawing is on and there is a picture with pixels and a window to show it.
bool controlsCanDraw();
