#pragma once
// Watches the X server while a program starts: when its first window other
// than the main one (the splash) is mapped and first shows a picture, and
// when its main window, at its full size, is mapped and first shows one.
// "Shows a picture" is the first damage to the window after which its
// pixels are no longer all one colour, so a window that only clears its
// background does not count.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <jack/jack.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

class XSession;

struct StartupTimes {
    // Microseconds on JACK's clock; 0 when the moment was not seen.
    jack_time_t firstCreated = 0; // the program's first window of any kind
    jack_time_t firstMapped = 0;
    jack_time_t splashMapped = 0;
    jack_time_t splashShown = 0;
    jack_time_t mainSized = 0;
    jack_time_t mainShown = 0;
};

class StartupWatch {
  public:
    StartupWatch(XSession& desk, int32_t mainWidth, int32_t mainHeight);
    ~StartupWatch();
    StartupWatch(const StartupWatch&) = delete;
    StartupWatch& operator=(const StartupWatch&) = delete;

    // Call before the program starts, so that no window is missed.
    bool begin();
    const std::string& error() const { return error_; }
    // Follows the program's windows until its main window shows a picture or
    // the deadline (JACK's clock) passes. True when the main window was seen.
    bool follow(pid_t pid, jack_time_t deadlineUs);
    const StartupTimes& times() const { return times_; }

  private:
    struct Tracked {
        Damage damage = 0;
        jack_time_t created = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool ours = false;
        bool checked = false;
    };

    void created(const XCreateWindowEvent& e, jack_time_t at);
    void handle(const XEvent& e, jack_time_t at, pid_t pid);
    void damaged(Window w, jack_time_t at);
    bool isOurs(Window w, pid_t pid);
    bool showsPicture(Window w);
    bool isMainSize(const Tracked& t) const { return t.width == mainWidth_ && t.height == mainHeight_; }
    void forget(Window w);

    XSession& desk_;
    int32_t mainWidth_;
    int32_t mainHeight_;
    int damageEvent_ = 0;
    std::map<Window, Tracked> windows_;
    StartupTimes times_;
    std::string error_;
};
