#pragma once
// The platform core: what every backend (sdl/, win32/, headless/) shares, so
// that a backend only turns its system's events into calls of this file and
// provides surfaces, cursors, the clock and files.
//
//   FormState        the fields every backend's Form::Impl has (it derives
//                    from this); the Form calls that only touch them, and
//                    the rules of show, hide and focus, live in Core.cpp
//   forms            every form in creation order
//   scale            the pixel scale in use (Scale.h has the rule)
//   message pass     finishPass: due timers, then FormPaint, then present:
//                    the one place where a picture is enlarged by the scale
//   input            key and mouse events handed to a form: the key-press
//                    synthesis, the pointer's last position; the one place
//                    where window coordinates become a form's (divided by
//                    the scale)
//   focus debounce   the application stays active for a moment after the
//                    focus left our windows (it may be moving between two)
//   waits            how long a wait for input may last at most
//
// Backend-facing only: the program's code sees the seams in src/platform/*.h.
#include "platform/Form.h"
#include "platform/PixelSurface.h"
#include "platform/Types.h"
#include "platform/core/Scale.h"

#include <cstdint>
#include <vector>

namespace plat::core {

// ============================================================== FormState

struct FormState {
    Form* owner = nullptr;
    AnsiString caption;
    int32_t left = 0, top = 0;
    bool visible = false;
    bool stayOnTop = false;
    CursorShape cursor = CursorShape::Arrow;
    uint32_t timerInterval = 0; // 0: stopped
    uint32_t timerDue = 0;
    PixelSurface surface;
    // The picture's content is lost (first show, new size): FormPaint is due.
    bool paintPending = false;
    std::vector<TRect> dirty; // clipped to the surface
    int32_t paints = 0;

    void markAllDirty() { dirty.push_back({0, 0, surface.width, surface.height}); }
};

// Pictures kept in ordinary memory (every backend but Windows): rows of the
// window-picture pitch, cleared to black.
void allocatePixels(std::vector<uint8_t>& pixels, PixelSurface& surface, int32_t width, int32_t height);

// A pop-up (menu, grid) never takes the keyboard focus, so that keys keep
// going to the window that opened it; every other kind takes it when shown.
bool takesFocus(FormKind kind);

// What the core's Form calls ask of the backend.
namespace native {
// A new client size (at least 1 x 1, not the current one): the backend
// makes a picture of that size into state().surface; false keeps the old one.
bool resizePicture(Form& form, int32_t width, int32_t height);
// The scale changed: the window becomes form.width() x form.height() on the
// screen (its picture stays as it is).
void rescaleWindow(Form& form);
// The form became visible and its FormShow left it so: its window appears
// (made now if it has none yet), without asking for the focus.
void showWindow(Form& form);
// The form is no longer visible: its window goes, and with it any focus it
// had. focusTo, when not null, is the visible main window that the focus
// goes to, because the form had it: the system's own choice could be another
// program's window.
void hideWindow(Form& form, Form* focusTo);
// A visible form of a kind that takes the focus asks for it, just shown or
// asked again by the program (which asks on every turn of a loop until it
// arrives, and only while the application is in front).
enum class FocusCause { Shown, Asked };
void takeFocus(Form& form, FocusCause cause);
} // namespace native

// ============================================================== forms

// From the backend's Form constructor and destructor.
void addForm(Form& form);
void removeForm(Form& form);
// In creation order.
const std::vector<Form*>& forms();
bool isLive(const Form* form);
// The first main window, visible or not; null when there is none.
Form* mainForm();

// ============================================================== scale

// 1, 2 or 3; 1 until a backend sets it.
int32_t scale();
// Clamped to 1..3. Every form's window takes its new size (rescaleWindow)
// and is presented whole again.
void setScale(int32_t s);

// ============================================================== message pass

// The backend's part of presenting: memory that stands for the window on the
// screen, and showing rectangles of it. Called for visible forms only.
class Presenter {
  public:
    // First, with or without anything to present: the size and place the
    // program set go to the window, so it is never seen with a new picture
    // at its old size.
    virtual void prepare(Form& form) { (void)form; }
    // The window's pixels, form.width() x form.height() (or smaller while
    // the system has not yet applied a new size); false when there is
    // nowhere to draw now.
    virtual bool screenPixels(Form& form, ScreenPixels& screen) = 0;
    // These rectangles of it (screen pixels, never empty) were written.
    virtual void show(Form& form, const std::vector<TRect>& rects) = 0;

  protected:
    ~Presenter() = default;
};

// More dirty rectangles than this in one pass are presented as their union:
// each is a round trip to the display server, and one covering rectangle
// costs less in copying than many cost in round trips.
constexpr size_t mostSeparateRects = 16;
// The form's dirty rectangles, enlarged into the presenter's pixels and shown.
void present(Form& form, Presenter& presenter);

// The tail of every message pass, after the backend has dispatched its
// events: each visible form's due timer, then FormPaint for every form whose
// picture was lost, then the dirty parts of every visible form presented.
void finishPass(Presenter& presenter);
// FormPaint now, its whole picture then dirty (a system's own paint message).
void paint(Form& form);

// ============================================================== input

// The modifier keys and mouse buttons down, as the handlers get them.
struct Held {
    bool shift = false, alt = false, ctrl = false;
    bool left = false, right = false, middle = false;
};
ShiftState shiftState(const Held& held);

// A key-down to the form's handler; with synthesizeKeyPress (systems that
// give no characters of their own) a key the handler left alone, without
// Alt, also gives FormKeyPress with the layout's character. Returns the key
// as the handler left it (0: consumed).
uint16_t keyDown(Form& form, uint16_t virtualKey, ShiftState shift, bool synthesizeKeyPress);
uint16_t keyUp(Form& form, uint16_t virtualKey, ShiftState shift);
// Mouse events in the window's pixels, which the form's handler gets divided
// by the scale (rounded down: a captured pointer left of the window stays
// left of it); the pointer's screen position is remembered from them.
void mouseDown(Form& form, MouseButton button, ShiftState shift, int32_t x, int32_t y);
void mouseMove(Form& form, ShiftState shift, int32_t x, int32_t y);
void mouseUp(Form& form, MouseButton button, ShiftState shift, int32_t x, int32_t y);
TPoint lastPointer();
void setLastPointer(TPoint screen);

// ============================================================== focus debounce

// Focus moving between two of our own windows can leave a few milliseconds
// in which none of them has it; the application is inactive only once none
// has had it for this long.
constexpr uint32_t inactiveAfterMs = 50;
// focusedNow: a window of ours has the focus at this moment.
bool appActive(uint32_t now, bool focusedNow);
void focusSeen(uint32_t now);
// Inactive at once (minimised): no debounce to run out.
void forgetFocus();

// ============================================================== waits

// The longest a wait for input may last from now: at most limit, and no
// later than the next due timer of a visible form or, while the focus is
// gone but the debounce still counts us active, the moment that runs out
// (the engine must then see the program inactive and let go of held keys).
uint32_t waitLimit(uint32_t now, uint32_t limit, bool focusedNow);

// Back to a fresh start (the headless backend's reset): no focus seen, the
// pointer at the origin.
void resetState();

// Tests run as root, whom no file mode keeps out of a folder: the headless
// backend names one folder that isFolderWritable then refuses ("" for none).
void treatAsReadOnly(const AnsiString& folder);

} // namespace plat::core
