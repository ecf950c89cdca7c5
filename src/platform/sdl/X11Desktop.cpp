// What the backend asks of the X server itself, beside SDL. Kept apart from
// the other files because the X headers define names like CursorShape.
//
// The pointer's screen position: SDL's own global position is only as fresh
// as its last button event, while dragging a window and reissuing a press
// both need where the pointer is now.
//
// The desktop's DPI: X toolkits read the resource Xft.dpi, which desktops
// set from their scaling setting; GTK's GDK_SCALE, where set, overrides it.
//
// Errors: SDL wakes its own event wait by sending an event to one of our
// windows over a second connection; when that window is being destroyed the
// server answers BadWindow, and Xlib's default handler would end the program
// with a message. Such an error concerns a window that no longer matters.
#include "SdlDesktop.h"

#include "platform/core/Scale.h"

#include <SDL_syswm.h>

#include <cstdlib>

#if KELVARA_HAVE_X11
#include <X11/Xlib.h>
#endif

#if KELVARA_HAVE_X11
namespace {
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace
#endif

void sdldesk::tolerateDisplayErrors()
{
#if KELVARA_HAVE_X11
    XSetErrorHandler(ignoreXError);
#endif
}

bool sdldesk::queryPointer(SDL_Window* anyWindow, TPoint& where)
{
#if KELVARA_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!anyWindow || !SDL_GetWindowWMInfo(anyWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* dpy = info.info.x11.display;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return false;
    where = {rootX, rootY};
    return true;
#else
    (void)anyWindow;
    (void)where;
    return false;
#endif
}

double sdldesk::desktopDpi()
{
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        // GTK takes a whole number; anything else is not ours to judge.
        char* end = nullptr;
        const long s = std::strtol(gdk, &end, 10);
        if (end != gdk && *end == '\0' && s >= 1 && s <= 16)
            return static_cast<double>(s) * plat::core::baseDpi;
    }
#if KELVARA_HAVE_X11
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return plat::core::baseDpi;
    const std::optional<double> dpi = plat::core::dpiFromText(XGetDefault(dpy, "Xft", "dpi"));
    XCloseDisplay(dpy);
    return dpi ? *dpi : plat::core::baseDpi;
#else
    return plat::core::baseDpi;
#endif
}
