#pragma once
// What every drawn control reads when it draws: the picture it draws into,
// the window canvas that changed rectangles go to, whether drawing is on yet,
// and the default colours. One value for the running program; a window that
// shows controls of its own saves it, sets its own and restores it afterwards.
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "platform/Types.h"

#include <cstdint>

struct ScFader;

struct ControlContext {
    uint8_t drawingEnabled = 0;       // nothing is drawn until the main window's layout sets it
    Limage* targetImage = nullptr;    // the window's off-screen picture
    Canvas* windowCanvas = nullptr;   // the window's own canvas
    TColor faceColour = 0x00C0C0C0;   // given to each control when it is constructed
    TColor textColour = 0x00000000;   // likewise
    TColor ledColour = 0x0000FFFF;    // a lit lamp, the fader's level marks
    TColor accentColour = 0x001880E8; // the display panel
};

// Everything the drawn controls share while a program runs: the drawing
// context and the fader being dragged, whichever set of controls holds it.
// The program holds one for exactly its own lifetime, so a new program starts
// from the defaults and nothing points into the pictures of one that has
// gone. Controls reach the current one through controlContext() and
// activeFader(): every drawing routine reads it, and handing it down through
// all of them would only thread one more argument through the toolkit.
// Where no program runs (a test of the toolkit alone) a standing one serves.
class SharedControlState {
  public:
    // Becomes the current one until it is destroyed; the one current before
    // it is current again then. Made and destroyed in nested order.
    SharedControlState();
    ~SharedControlState();
    SharedControlState(const SharedControlState&) = delete;
    SharedControlState& operator=(const SharedControlState&) = delete;

    ControlContext context;
    ScFader* activeFader = nullptr;

  private:
    struct Standing {};
    explicit SharedControlState(Standing);
    SharedControlState* previous_ = nullptr;
    friend SharedControlState& currentControlState();
};

SharedControlState& currentControlState();

inline ControlContext& controlContext()
{
    return currentControlState().context;
}

inline ScFader*& activeFader()
{
    return currentControlState().activeFader;
}

// Drawing is on and there is a picture with pixels and a window to show it.
bool controlsCanDraw();
