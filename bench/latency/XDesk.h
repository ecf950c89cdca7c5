#pragma once
// The X server side of the harness: key presses injected with XTest, finding
// a program's top-level window by its process id, and giving it the focus.

#include <X11/Xlib.h>

#include <sys/types.h>

#include <cstdint>
#include <string>

class XDesk {
  public:
    XDesk() = default;
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    // Connects to $DISPLAY and checks for the XTest extension.
    bool open();
    const std::string& error() const { return error_; }
    ::Display* display() const { return display_; }
    Window root() const;

    KeyCode keycode(const std::string& keysymName) const;
    // Queues the event and sends it at once, without waiting for the reply.
    void key(KeyCode code, bool down);
    void movePointer(int32_t x, int32_t y);
    // A left click at a point of the window's client area.
    void clickIn(Window w, int32_t x, int32_t y);

    // The largest viewable window whose _NET_WM_PID is pid, or 0.
    Window windowOfPid(pid_t pid, int32_t& width, int32_t& height);
    // Waits at most waitMs for such a window at least minWidth wide.
    Window waitForWindowOfPid(pid_t pid, int32_t minWidth, int32_t waitMs);
    pid_t pidOfWindow(Window w);
    // Raises the window and gives it the input focus; true when the server
    // then reports the focus on it.
    bool focus(Window w);
    bool hasFocus(Window w);

  private:
    ::Display* display_ = nullptr;
    Atom wmPid_ = 0;
    std::string error_;
};
