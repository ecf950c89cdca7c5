#pragma once
// A drawn horizontal fader bound to a double of its owner (0.0 at the left
// end to 1.0 at the right). Its rect has 18 pixels of margin at each end
// around the knob centre's travel and is 18 pixels high.
#include "gfx/ScControl.h"
#include "platform/Types.h"

#include <cstdint>

struct ScFader : ScControl {
    AnsiString caption;      // written centred at the top edge
    double* value = nullptr; // the model value, kept in 0.0 .. 1.0
    double grabValue = 0.0;  // the value when the current drag started
    int32_t grabX = 0;       // the mouse x when the current drag started

    void setupFader(int32_t x, int32_t y, int32_t travel, const AnsiString& newCaption, double* target);

    // down: a press (may grab the knob or make it jump); otherwise a drag of
    // the active fader. True when the value changed (the fader is redrawn).
    bool dragFader(int32_t x, int32_t y, bool down);
};

void drawFader(ScFader& fader);
