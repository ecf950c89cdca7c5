/*
 * Drives an X display for tests: it starts an Xvfb of its own, with openbox if asked, or joins the
 * display the environment names through open(). All requests go over the one connection dpy_,
 * which is null when there is no usable session, and the methods then return at once with an empty
 * result. Windows are found by the process id they carry, and simulated input goes in through
 * XTest. Requests are buffered by Xlib, so methods end in XFlush where sending is enough and in
 * XSync where the server must have handled them before the caller goes on.
 */
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Xlib's default handler ends the program on a protocol error. With this one the failed call
// reports it through its return value. The handler holds for the whole process, not for one
// connection.
int quietXErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::optional<std::string> readDisplayNumber(int fd, int timeoutMs)
{
    // The number may arrive in pieces, so it counts only once its newline is there. Polling in
    // steps of 50 ms keeps the deadline in view, and end of file means that the server has gone.
    std::string got;
    double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buf[32];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return std::nullopt;
        got.append(buf, static_cast<size_t>(n));
        if (got.find('\n') != std::string::npos)
            return got.substr(0, got.find('\n'));
    }
    return std::nullopt;
}

bool cardinalProperty(Display* d, Window w, Atom prop, unsigned long& value)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return false;
    // A window without the property gives a count of 0. For format 32 Xlib delivers items as
    // unsigned long, even where that is 64 bits wide, hence the cast below.
    bool ok = data && count == 1 && format == 32;
    if (ok)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return ok;
}

} // namespace

XSession::XSession(bool windowManager, int width, int height)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe for Xvfb";
        return;
    }
    ChildOptions o;
    // Both pipe ends are close-on-exec, so the write end has to be named as the one the child
    // keeps; Xvfb gets its number through -displayfd.
    o.inheritFd = fds[1];
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                                "0", screen, "-nolisten", "tcp", "-noreset"},
                                       o);
    // Our copy of the write end must go before reading: while it is open, a server that dies would
    // never show as end of file, and the full ten seconds would pass.
    close(fds[1]);
    std::optional<std::string> number = readDisplayNumber(fds[0], 10000);
    close(fds[0]);
    if (!number) {
        error_ = "Xvfb did not start";
        return;
    }
    name_ = ":" + *number;
    XSetErrorHandler(quietXErrors);
    // The try that succeeds leaves its connection in dpy_.
    waitUntil([&] { return (dpy_ = XOpenDisplay(name_.c_str())) != nullptr; }, 5000, 20);
    if (!dpy_)
        error_ = "Xvfb does not answer on " + name_;
    if (!dpy_ || !windowManager)
        return;
    ChildOptions wm;
    wm.env["DISPLAY"] = name_;
    windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, wm);
    // A window manager that follows the EWMH convention sets this property on the root window, so
    // its appearance is the first sign that openbox runs.
    Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    bool up = waitUntil(
        [&] {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data);
            bool ok = data && count == 1;
            if (data)
                XFree(data);
            return ok;
        },
        10000, 20);
    // The check window appears before the window manager takes map requests,
    // and a request made in between is lost: that window would stay unmapped
    // for good. Ready means a probe window of ours has been mapped through it;
    // its request is made again until then.
    if (up) {
        Window probe = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        up = waitUntil(
            [&] {
                XMapWindow(dpy_, probe);
                bool mapped = waitUntil(
                    [&] {
                        XWindowAttributes a;
                        return XGetWindowAttributes(dpy_, probe, &a) && a.map_state == IsViewable;
                    },
                    300, 10);
                if (!mapped)
                    XUnmapWindow(dpy_, probe);
                return mapped;
            },
            10000, 0);
        XDestroyWindow(dpy_, probe);
        XSync(dpy_, False);
    }
    // The other methods take a null dpy_ as no session, so one without its window manager is not
    // left half usable.
    if (!up) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        error_ = "openbox did not start";
    }
}

bool XSession::open()
{
    if (dpy_)
        return true;
    const char* name = getenv("DISPLAY");
    name_ = name ? name : "";
    // Windows come and go while we look at them; a request on one that has
    // just gone is not a fault of the caller.
    XSetErrorHandler(quietXErrors);
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) {
        error_ = "no X display";
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    // Keys, pointer motion and buttons all depend on XTest, so a display without it is turned down
    // here.
    if (!XTestQueryExtension(dpy_, &event, &errorBase, &major, &minor)) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        error_ = "the X server has no XTest extension";
        return false;
    }
    return true;
}

unsigned long XSession::root() const
{
    return dpy_ ? DefaultRootWindow(dpy_) : 0;
}

XSession::~XSession()
{
    // The connection goes first, then the window manager, then the server, so that each ends while
    // what it depends on still runs.
    if (dpy_)
        XCloseDisplay(dpy_);
    windowManager_.reset();
    server_.reset();
}

std::vector<WindowInfo> XSession::windowsOf(pid_t pid)
{
    std::vector<WindowInfo> out;
    if (!dpy_)
        return out;
    if (!pidAtom_)
        pidAtom_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(dpy_);
    // Managed windows sit inside the window manager's frames: look one
    // level below every top-level window as well.
    std::vector<Window> candidates;
    Window r, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy_, root, &r, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            candidates.push_back(children[i]);
            Window r2, p2, *inner = nullptr;
            unsigned int m = 0;
            if (XQueryTree(dpy_, children[i], &r2, &p2, &inner, &m)) {
                for (unsigned int k = 0; k < m; ++k)
                    candidates.push_back(inner[k]);
                if (inner)
                    XFree(inner);
            }
        }
        if (children)
            XFree(children);
    }
    for (Window w : candidates) {
        unsigned long owner = 0;
        // Windows that carry no process id, such as frames without one, are passed over here too.
        if (!cardinalProperty(dpy_, w, pidAtom_, owner) || static_cast<pid_t>(owner) != pid)
            continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, w, &a))
            continue;
        int x = 0, y = 0;
        Window child;
        // The attributes give a position relative to the parent, which for a managed window is its
        // frame. A window at (4, 24) in a frame at (100, 50) is reported at (104, 74) on the
        // screen.
        XTranslateCoordinates(dpy_, w, root, 0, 0, &x, &y, &child);
        out.push_back({w, x, y, a.width, a.height, a.map_state == IsViewable});
    }
    return out;
}

// The size must match exactly and the window must be viewable; an unmapped one is waited for like
// one that does not exist yet.
std::optional<WindowInfo> XSession::waitForWindow(pid_t pid, int width, int height, int timeoutMs)
{
    std::optional<WindowInfo> found;
    waitUntil(
        [&] {
            for (const WindowInfo& w : windowsOf(pid))
                if (w.viewable && w.width == width && w.height == height) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeoutMs, 20);
    return found;
}

// A window that was unmapped or resized counts as gone, not only one that was destroyed.
bool XSession::windowGone(pid_t pid, int width, int height)
{
    for (const WindowInfo& w : windowsOf(pid))
        if (w.viewable && w.width == width && w.height == height)
            return false;
    return true;
}

unsigned long XSession::waitForLargestWindow(pid_t pid, int minWidth, int timeoutMs)
{
    unsigned long found = 0;
    waitUntil(
        [&] {
            // The comparison starts afresh on each try. Of 300x200 and 400x100 the first wins with
            // 60000 against 40000, unless minWidth is above 300; of two equal areas the one listed
            // first is kept.
            long bestArea = -1;
            for (const WindowInfo& w : windowsOf(pid))
                if (w.viewable && w.width >= minWidth && static_cast<long>(w.width) * w.height > bestArea) {
                    bestArea = static_cast<long>(w.width) * w.height;
                    found = w.id;
                }
            return found != 0;
        },
        timeoutMs, 25);
    return found;
}

pid_t XSession::pidOfWindow(unsigned long window)
{
    unsigned long owner = 0;
    if (!dpy_)
        return 0;
    if (!pidAtom_)
        pidAtom_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    if (!cardinalProperty(dpy_, window, pidAtom_, owner))
        return 0;
    return static_cast<pid_t>(owner);
}

bool XSession::focus(unsigned long window)
{
    if (!dpy_)
        return false;
    XRaiseWindow(dpy_, window);
    XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    // The request itself brings no answer about the outcome. The pause leaves the window manager
    // time to react before the focus is read back.
    sleepMs(100);
    return focusedWindow() == window;
}

unsigned long XSession::focusedWindow()
{
    Window w = 0;
    int revert = 0;
    if (dpy_)
        XGetInputFocus(dpy_, &w, &revert);
    return w;
}

void XSession::key(unsigned long keysym, bool down)
{
    if (!dpy_)
        return;
    // The keysym only picks the key. Modifiers it would need are not pressed: for a capital letter
    // the caller has to hold Shift itself.
    KeyCode code = XKeysymToKeycode(dpy_, keysym);
    XTestFakeKeyEvent(dpy_, code, down ? True : False, CurrentTime);
    XFlush(dpy_);
}

unsigned int XSession::keycodeOf(unsigned long keysym)
{
    return dpy_ ? XKeysymToKeycode(dpy_, keysym) : 0;
}

unsigned int XSession::keycodeOf(const std::string& keysymName)
{
    KeySym sym = XStringToKeysym(keysymName.c_str());
    // 0 stands for an unknown name, for a keysym that no key produces and for a missing display
    // alike.
    return dpy_ && sym != NoSymbol ? XKeysymToKeycode(dpy_, sym) : 0;
}

void XSession::keyCode(unsigned int code, bool down)
{
    if (!dpy_)
        return;
    XTestFakeKeyEvent(dpy_, code, down ? True : False, CurrentTime);
    XFlush(dpy_);
}

void XSession::tap(unsigned long keysym, int holdMs)
{
    key(keysym, true);
    sleepMs(holdMs);
    key(keysym, false);
}

void XSession::moveTo(int x, int y)
{
    if (!dpy_)
        return;
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    // Waited for, so that a button press that follows lands where it moved.
    XSync(dpy_, False);
}

void XSession::button(int number, bool down)
{
    if (!dpy_)
        return;
    XTestFakeButtonEvent(dpy_, static_cast<unsigned int>(number), down ? True : False, CurrentTime);
    XFlush(dpy_);
}

void XSession::click(int x, int y, int number)
{
    moveTo(x, y);
    // The pauses give the program time to handle the motion before the press, and the press before
    // the release.
    sleepMs(30);
    button(number, true);
    sleepMs(30);
    button(number, false);
}

void XSession::clickIn(unsigned long window, int x, int y)
{
    if (!dpy_)
        return;
    int sx = 0, sy = 0;
    Window child = 0;
    // x and y count from the window's own corner, while XTest moves the pointer in screen
    // coordinates.
    XTranslateCoordinates(dpy_, window, DefaultRootWindow(dpy_), x, y, &sx, &sy, &child);
    moveTo(sx, sy);
    // Press and release follow each other without a pause, unlike in click(), and the button is
    // always the first.
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
}

void XSession::sync()
{
    if (dpy_)
        XSync(dpy_, False);
}

void XSession::activate(unsigned long window)
{
    if (!dpy_)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager or taskbar
    e.xclient.data.l[1] = CurrentTime;
    // Window managers listen on the root window with these masks. Unlike focus(), this asks the
    // manager to activate the window and does not wait for the result.
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy_);
}

unsigned long XSession::openForeignWindow(int x, int y, int width, int height)
{
    if (!dpy_)
        return 0;
    // The window belongs to this connection and gets no process id, so windowsOf() does not find
    // it through one set here. It lasts until the connection closes.
    Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
    XMapRaised(dpy_, w);
    XSync(dpy_, False);
    // Setting the focus to a window that is not viewable is an error in X, so the mapping is
    // waited for first. The id is returned even if that wait runs out.
    waitUntil(
        [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
        },
        3000, 10);
    XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    return w;
}

ScreenPicture XSession::grab(int x, int y, int width, int height)
{
    ScreenPicture p;
    if (!dpy_)
        return p;
    // A rectangle that reaches outside the screen makes this fail, and the caller gets an empty
    // picture.
    XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img)
        return p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            unsigned long px = XGetPixel(img, col, row);
            uint8_t* o = &p.rgb[(static_cast<size_t>(row) * width + col) * 3];
            // Each mask says where its colour sits in the pixel, and its count of trailing zeros
            // is the shift. With a red mask of 0xFF0000, pixel 0x336699 gives 0x330000 >> 16 =
            // 0x33.
            o[0] = static_cast<uint8_t>((px & img->red_mask) >> __builtin_ctzl(img->red_mask));
            o[1] = static_cast<uint8_t>((px & img->green_mask) >> __builtin_ctzl(img->green_mask));
            o[2] = static_cast<uint8_t>((px & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
        }
    XDestroyImage(img);
    return p;
}

void XSession::setResources(const std::string& text)
{
    if (!dpy_)
        return;
    // Replaces the whole resource text. Xlib reads this property when a display is opened, so
    // programs started after this call see the new text.
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(dpy_, False);
}
