#pragma once
// The coloured display panel of the main window: a sunken frame around a
// shaded accent-coloured plate with a small label and a large text.
#include "platform/Types.h"

#include <cstdint>

struct DisplayPanel {
    TRect rect;              // set by each paint
    TColor colour = 0;       // the accent colour of the last paint
    TColor secondColour = 0; // the same
    TRect zones[5] = {};     // hit areas; every paint resets them to -1s
};

// Paints into the control context's target picture; with copyNow the panel
// and the 20 rows above it go to the window canvas. Does nothing while the
// controls cannot draw.
void paintDisplayPanel(DisplayPanel& panel, int32_t x, int32_t y, int32_t width, int32_t height,
                       const AnsiString& label, const AnsiString& text, uint8_t copyNow);

// zone -1 tests rect, 0..4 that zone (all edges inclusive); others miss.
bool panelHit(const DisplayPanel& panel, int32_t x, int32_t y, int32_t zone);
