#include "gfx/ControlContext.h"

// Constant-initialised, so controls built during static initialisation
// already see the default colours.
constinit ControlContext controlContext;

bool controlsCanDraw()
{
    return controlContext.drawingEnabled != 0 && controlContext.targetImage != nullptr &&
           controlContext.targetImage->isValid() && controlContext.windowCanvas != nullptr;
}
