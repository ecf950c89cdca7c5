// The pointer's screen position straight from the X server. SDL's own global
// position is only as fresh as its last button event, while dragging a window
// and reissuing a press both need where the pointer is now. Kept apart from
// the other files because the X headers define names like CursorShape.
#include "SdlDesktop.h"

#include <SDL_syswm.h>

#if KELVARA_HAVE_X11
#include <X11/Xlib.h>
#endif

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
