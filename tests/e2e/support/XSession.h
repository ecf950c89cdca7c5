#pragma once
// A display of the test's own: Xvfb on a free display number, optionally with
// the openbox window manager, and the test's connection to it for finding
// windows, faking keys and mouse through XTest, and reading pixels.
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
    explicit XSession(bool windowManager = true, int width = 1280, int height = 1024);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ready() const { return dpy_ != nullptr; }
    const std::string& displayName() const { return name_; }

    // Top-level windows of a process (by _NET_WM_PID), managed ones and the
    // pop-up menus that bypass the window manager alike.
    std::vector<WindowInfo> windowsOf(pid_t pid);
    // The first viewable window of the process with that size.
    std::optional<WindowInfo> waitForWindow(pid_t pid, int width, int height, int timeoutMs);
    bool windowGone(pid_t pid, int width, int height);
    unsigned long focusedWindow();

    void key(unsigned long keysym, bool down);
    // By key code, for tests that switch the keyboard layout under a key.
    unsigned int keycodeOf(unsigned long keysym);
    void keyCode(unsigned int code, bool down);
    void tap(unsigned long keysym, int holdMs = 30);
    void moveTo(int x, int y);
    void button(int number, bool down);
    void click(int x, int y, int number = 1);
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
};
