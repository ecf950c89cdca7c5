#include "gfx/ControlContext.h"

namespace {

SharedControlState* current = nullptr;

} // namespace

SharedControlState::SharedControlState() : previous_(current)
{
    current = this;
}

SharedControlState::SharedControlState(Standing)
{
}

SharedControlState::~SharedControlState()
{
    if (current == this)
        current = previous_;
}

SharedControlState& currentControlState()
{
    if (current != nullptr)
        return *current;
    // Made on first use, so controls built before any program (or without
    // one) still see the default colours.
    static SharedControlState standing{SharedControlState::Standing{}};
    return standing;
}

bool controlsCanDraw()
{
    const ControlContext& c = controlContext();
    return c.drawingEnabled != 0 && c.targetImage != nullptr && c.targetImage->isValid() && c.windowCanvas != nullptr;
}
