#pragma once
// A borderless top-level window with a client-sized picture of its own.
//
// The program's window classes (main window, dialog, pop-up selector, splash)
// derive from Form and override the handlers they need. Handlers run only from
// processMessages() (or a nested loop that calls it), never from another
// thread.
//
// Drawing: surface() is the window picture (24-bit rows). Whoever draws on it
// reports the changed rectangle through markDirty(); the backend shows the
// dirty parts at the end of each message pass. The picture survives being
// hidden or covered; FormPaint is called when its content is lost (first show,
// new client size) so the owner can draw it again.
//
// The calls that only touch what every window has (size, place, timer,
// dirty rectangles), and the rules of showing, hiding and the focus, are
// written once, in core/; every backend (sdl/, win32/, headless/) implements
// the rest and the system's side of those rules.
#include "platform/PixelSurface.h"
#include "platform/Types.h"

#include <cstdint>

namespace plat {

namespace core {
struct FormState;
}

enum class FormKind {
    Main,   // the application's main window: taskbar entry, closing it ends the program
    Dialog, // modal-looking, stays on top, takes the focus when shown
    Popup,  // menu or grid: stays on top and never takes the focus
    Splash, // takes the focus when shown
};

enum class CursorShape { Arrow, HandPoint, SizeAll };

enum class MouseButton { Left, Right, Middle };

using ShiftState = uint32_t;
constexpr ShiftState ssShift = 1;
constexpr ShiftState ssAlt = 2;
constexpr ShiftState ssCtrl = 4;
constexpr ShiftState ssLeft = 8;
constexpr ShiftState ssRight = 16;
constexpr ShiftState ssMiddle = 32;

class Form : public DirtySink {
  public:
    explicit Form(FormKind kind);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    FormKind kind() const { return kind_; }

    void setCaption(const AnsiString& caption);
    void setClientSize(int32_t width, int32_t height);
    // The picture's size: what the handlers draw on and the mouse
    // positions they get are in these pixels.
    int32_t clientWidth() const;
    int32_t clientHeight() const;
    // On the screen each picture pixel is pixelScale() x pixelScale() screen
    // pixels (1, 2 or 3). The window's place and outer size, the screen's
    // size and the pointer's screen position are all in screen pixels.
    int32_t pixelScale() const;
    // Borderless: the window's outer size is its client size, scaled.
    int32_t width() const;
    int32_t height() const;
    int32_t left() const;
    int32_t top() const;
    void setPosition(int32_t left, int32_t top);
    // Between the picture's pixels and the screen's.
    TPoint clientToScreen(TPoint client) const;
    TPoint screenToClient(TPoint screen) const;

    void show();
    void hide();
    // A close request as the system would make it: FormCloseQuery decides,
    // then the window hides (the main window's close ends the program loop).
    void close();
    bool visible() const;
    bool active() const; // has the keyboard focus
    void setFocus();
    void setCursor(CursorShape shape);
    void setStayOnTop(bool onTop);
    // Repeated timerTimer() calls every intervalMs while enabled.
    void startTimer(uint32_t intervalMs);
    void stopTimer();

    // The window picture, client-sized. The pointer stays valid for the
    // form's life; its fields change when the client size changes.
    const PixelSurface* surface() const;
    void markDirty(const TRect& r) override;

    // Handlers, named as the program's windows name them.
    virtual void FormShow() {}
    virtual void FormPaint() {}
    virtual void FormCloseQuery(bool& canClose) { canClose = true; }
    virtual void FormKeyDown(uint16_t& key, ShiftState shift) { (void)key, (void)shift; }
    virtual void FormKeyPress(char& key) { (void)key; }
    virtual void FormKeyUp(uint16_t& key, ShiftState shift) { (void)key, (void)shift; }
    virtual void FormMouseDown(MouseButton button, ShiftState shift, int32_t x, int32_t y)
    {
        (void)button, (void)shift, (void)x, (void)y;
    }
    virtual void FormMouseMove(ShiftState shift, int32_t x, int32_t y) { (void)shift, (void)x, (void)y; }
    virtual void FormMouseUp(MouseButton button, ShiftState shift, int32_t x, int32_t y)
    {
        (void)button, (void)shift, (void)x, (void)y;
    }
    virtual void FormDeactivate() {}
    virtual void timerTimer() {}

    struct Impl; // one per backend, derived from core::FormState
    Impl* impl() const { return impl_; }
    core::FormState& state() const { return *state_; }

  private:
    FormKind kind_;
    Impl* impl_;
    core::FormState* state_; // impl_ as the core sees it
};

} // namespace plat
