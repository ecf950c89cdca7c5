#pragma once
// A connection to an X display for finding a program's windows, faking keys
// and mouse through XTest, and reading pixels. Either on a display of its own
// (Xvfb on a free display number, optionally with the openbox window manager,
// as the tests use it) or on the one $DISPLAY names (set up by the benchmark's
// script).
#include "ChildProcess.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;       // red, green, blue per pixel, rows top-down
    uint32_t at(int x, int y) const // 0xRRGGBB
    {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

struct WindowInfo {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0; // on the screen
    bool viewable = false;
};

class XSession {
  public:
    // Starts a display of its own.
    explicit XSession(bool windowManager = true, int width = 1280, int height = 1024);
    // Starts nothing: open() connects to $DISPLAY.
    struct OnCallersDisplay {};
    explicit XSession(OnCallersDisplay) {}
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Connects to $DISPLAY and checks for the XTest extension; false with a
    // reason in error().
    bool open();
    bool ready() const { return dpy_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& displayName() const { return name_; }
    _XDisplay* display() const { return dpy_; }
    unsigned long root() const;

    // Top-level windows of a process (by _NET_WM_PID), managed ones and the
    // pop-up menus that bypass the window manager alike.
    std::vector<WindowInfo> windowsOf(pid_t pid);
    // The first viewable window of the process with that size.
    std::optional<WindowInfo> waitForWindow(pid_t pid, int width, int height, int timeoutMs);
    bool windowGone(pid_t pid, int width, int height);
    // The largest viewable window of the process at least minWidth wide; 0
    // when none showed within the time.
    unsigned long waitForLargestWindow(pid_t pid, int minWidth, int timeoutMs);
    // The process that owns a window by _NET_WM_PID; 0 when it says none.
    pid_t pidOfWindow(unsigned long window);
    unsigned long focusedWindow();
    // Raises the window and gives it the input focus; true when the server
    // then reports the focus on it.
    bool focus(unsigned long window);

    void key(unsigned long keysym, bool down);
    // By key code, for tests that switch the keyboard layout under a key.
    unsigned int keycodeOf(unsigned long keysym);
    // By the keysym's name ("Escape", "r"); 0 when there is no such key.
    unsigned int keycodeOf(const std::string& keysymName);
    void keyCode(unsigned int code, bool down);
    void tap(unsigned long keysym, int holdMs = 30);
    void moveTo(int x, int y);
    void button(int number, bool down);
    void click(int x, int y, int number = 1);
    // A left click at a point of a window's client area, pressed and released
    // at once.
    void clickIn(unsigned long window, int x, int y);
    // Lets the server and our connection catch up.
    void sync();
    // Asks the window manager to activate a window, as a taskbar does.
    void activate(unsigned long window);
    // A plain window of another client, mapped and given the focus.
    unsigned long openForeignWindow(int x, int y, int width, int height);

    ScreenPicture grab(int x, int y, int width, int height);

    // The X resources a desktop publishes on the root window (what xrdb
    // loads), e.g. "Xft.dpi:\t192\n".
    void setResources(const std::string& text);

  private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    _XDisplay* dpy_ = nullptr;
    unsigned long pidAtom_ = 0; // _NET_WM_PID, asked for once
    std::string error_;
};
