#pragma once
// The base of every drawn control: where it sits in its window and the two
// colours it was given when it was constructed.
#include "gfx/ControlContext.h"
#include "platform/Types.h"

struct ScControl {
    TRect rect;
    TColor faceColour = controlContext().faceColour;
    TColor textColour = controlContext().textColour;
};
