/*
 * Finds other programs' windows and feeds them input over one X connection. open() has to succeed
 * before any input or window call, because those use the display and the atom it stores without
 * checking them. Windows are found by walking the tree from the root and comparing process ids.
 * Input goes through XTest, so it reaches whatever has the focus or lies under the pointer, which
 * is why callers use focus() or clickIn() to aim it.
 */
#include "XDesk.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace {

// Windows come and go while we look at them; a request on one that has just
// gone is not a fault of the harness.
int ignoreXError(::Display*, XErrorEvent*)
{
    // Xlib's default handler would end the process; returning lets the failed request report its
    // failure to the caller. The handler applies to the whole process.
    return 0;
}

bool viewable(::Display* d, Window w, int32_t& width, int32_t& height)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a))
        return false;
    width = a.width;
    height = a.height;
    return a.map_state == IsViewable;
}

} // namespace

XDesk::~XDesk()
{
    if (display_)
        XCloseDisplay(display_);
}

bool XDesk::open()
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        error_ = "no X display";
        return false;
    }
    XSetErrorHandler(ignoreXError);
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &errorBase, &major, &minor)) {
        error_ = "the X server has no XTest extension";
        return false;
    }
    wmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
    return true;
}

Window XDesk::root() const
{
    return DefaultRootWindow(display_);
}

KeyCode XDesk::keycode(const std::string& keysymName) const
{
    KeySym sym = XStringToKeysym(keysymName.c_str());
    // Zero stands both for an unknown name and for a symbol that no key on the current layout
    // produces.
    return sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
}

void XDesk::key(KeyCode code, bool down)
{
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XFlush(display_);
}

void XDesk::movePointer(int32_t x, int32_t y)
{
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

void XDesk::clickIn(Window w, int32_t x, int32_t y)
{
    int sx = 0, sy = 0;
    Window child = 0;
    // Fake motion takes screen positions, so the window's point is converted first.
    XTranslateCoordinates(display_, w, root(), x, y, &sx, &sy, &child);
    movePointer(sx, sy);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

pid_t XDesk::pidOfWindow(Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, w, wmPid_, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
        // Xlib hands out 32-bit property items as an array of longs, even where a long has 64
        // bits, hence the type of the read.
        if (type == XA_CARDINAL && format == 32 && items == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

Window XDesk::windowOfPid(pid_t pid, int32_t& width, int32_t& height)
{
    Window best = 0;
    // Starts below any real area, so the first match is taken; of equal areas the first one found
    // stays.
    int64_t bestArea = -1;
    // The window manager puts each client window inside a frame of its own,
    // so clients sit one or two levels below the root.
    auto visit = [&](auto& self, Window w, int depth) -> void {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, w, &rootReturn, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            Window c = children[i];
            int32_t cw = 0, ch = 0;
            if (pidOfWindow(c) == pid && viewable(display_, c, cw, ch) && static_cast<int64_t>(cw) * ch > bestArea) {
                best = c;
                bestArea = static_cast<int64_t>(cw) * ch;
                width = cw;
                height = ch;
            }
            // The root is visited at depth 0, so windows down to four levels below it are
            // examined.
            if (depth < 3)
                self(self, c, depth + 1);
        }
        if (children)
            XFree(children);
    };
    visit(visit, root(), 0);
    return best;
}

Window XDesk::waitForWindowOfPid(pid_t pid, int32_t minWidth, int32_t waitMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Looks at least once, even with a wait of 0.
    do {
        int32_t w = 0, h = 0;
        Window found = windowOfPid(pid, w, h);
        if (found && w >= minWidth)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    } while (std::chrono::steady_clock::now() < until);
    return 0;
}

bool XDesk::hasFocus(Window w)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    return focused == w;
}

bool XDesk::focus(Window w)
{
    XRaiseWindow(display_, w);
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
    // Gives the window manager time to react, since it may move the focus again; only then is the
    // result read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return hasFocus(w);
}
