// What: SDL2 opened at run time (dlopen) rather than linked; each SDL
// function the backend calls is defined here and hands over to the library's.
//
// Why: with SDL come some forty libraries (sound servers, codecs, Wayland)
// whose loading before main() would hold up everything. Opened on a thread
// of its own (appPrepare), it loads while the program draws the splash's
// picture. The latency harness, three starts each: the splash on the screen
// after 46 ms against 58 ms with SDL linked (median, JACK output chosen);
// with the built-in synthesiser about the same (46 against 48 ms).
//
// Limits: only the functions listed below exist; a new SDL call needs its
// line here. Without the library every call does nothing and reports
// failure, so the video start fails and the program ends quietly, as without
// a display.
#include "SdlDesktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <dlfcn.h>

namespace {

void* library()
{
    // The name the runtime package installs; opened once, never closed.
    static void* const handle = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    return handle;
}

template <typename Function> Function* resolve(const char* name)
{
    void* h = library();
    return h ? reinterpret_cast<Function*>(dlsym(h, name)) : nullptr;
}

} // namespace

bool sdldesk::loadSdl()
{
    return library() != nullptr;
}

#define KELVARA_SDL_FORWARD(Result, name, params, args, failure)                                                       \
    extern "C" Result name params                                                                                      \
    {                                                                                                                  \
        static auto* const real = resolve<decltype(name)>(#name);                                                      \
        if (real == nullptr)                                                                                           \
            return failure;                                                                                            \
        return real args;                                                                                              \
    }

// Start and end.
KELVARA_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
KELVARA_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())
KELVARA_SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)
KELVARA_SDL_FORWARD(void, SDL_LogSetOutputFunction, (SDL_LogOutputFunction callback, void* userdata),
                    (callback, userdata), void())

// The message box for a failure that ends the program.
KELVARA_SDL_FORWARD(int, SDL_ShowSimpleMessageBox,
                    (Uint32 flags, const char* title, const char* message, SDL_Window* window),
                    (flags, title, message, window), -1)

// Events and input.
KELVARA_SDL_FORWARD(void, SDL_PumpEvents, (void), (), void())
KELVARA_SDL_FORWARD(int, SDL_PeepEvents,
                    (SDL_Event * events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType),
                    (events, numevents, action, minType, maxType), -1)
KELVARA_SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)
KELVARA_SDL_FORWARD(int, SDL_PushEvent, (SDL_Event * event), (event), -1)
KELVARA_SDL_FORWARD(void, SDL_StopTextInput, (void), (), void())
KELVARA_SDL_FORWARD(SDL_Keycode, SDL_GetKeyFromScancode, (SDL_Scancode scancode), (scancode), SDLK_UNKNOWN)
KELVARA_SDL_FORWARD(SDL_Keymod, SDL_GetModState, (void), (), KMOD_NONE)
KELVARA_SDL_FORWARD(SDL_Window*, SDL_GetMouseFocus, (void), (), nullptr)

// Cursors.
KELVARA_SDL_FORWARD(SDL_Cursor*, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id), nullptr)
KELVARA_SDL_FORWARD(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor), void())
KELVARA_SDL_FORWARD(SDL_Cursor*, SDL_GetCursor, (void), (), nullptr)
KELVARA_SDL_FORWARD(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor), void())

// Windows.
KELVARA_SDL_FORWARD(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
                    (title, x, y, w, h, flags), nullptr)
KELVARA_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window), void())
KELVARA_SDL_FORWARD(Uint32, SDL_GetWindowID, (SDL_Window * window), (window), 0)
KELVARA_SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)
KELVARA_SDL_FORWARD(void, SDL_ShowWindow, (SDL_Window * window), (window), void())
KELVARA_SDL_FORWARD(void, SDL_HideWindow, (SDL_Window * window), (window), void())
KELVARA_SDL_FORWARD(void, SDL_RaiseWindow, (SDL_Window * window), (window), void())
KELVARA_SDL_FORWARD(void, SDL_MinimizeWindow, (SDL_Window * window), (window), void())
KELVARA_SDL_FORWARD(int, SDL_SetWindowInputFocus, (SDL_Window * window), (window), -1)
KELVARA_SDL_FORWARD(void, SDL_SetWindowAlwaysOnTop, (SDL_Window * window, SDL_bool onTop), (window, onTop), void())
KELVARA_SDL_FORWARD(void, SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface* icon), (window, icon), void())
KELVARA_SDL_FORWARD(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title), void())
KELVARA_SDL_FORWARD(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y), void())
KELVARA_SDL_FORWARD(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y), void())
KELVARA_SDL_FORWARD(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h), void())
KELVARA_SDL_FORWARD(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h), void())
KELVARA_SDL_FORWARD(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info), (window, info),
                    SDL_FALSE)
KELVARA_SDL_FORWARD(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect), -1)

// Window pictures and surfaces.
KELVARA_SDL_FORWARD(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr)
KELVARA_SDL_FORWARD(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int numrects),
                    (window, rects, numrects), -1)
KELVARA_SDL_FORWARD(SDL_Surface*, SDL_CreateRGBSurfaceWithFormat,
                    (Uint32 flags, int width, int height, int depth, Uint32 format),
                    (flags, width, height, depth, format), nullptr)
KELVARA_SDL_FORWARD(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
                    (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
                    (pixels, width, height, depth, pitch, format), nullptr)
KELVARA_SDL_FORWARD(void, SDL_FreeSurface, (SDL_Surface * surface), (surface), void())
KELVARA_SDL_FORWARD(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color), -1)
KELVARA_SDL_FORWARD(int, SDL_UpperBlit,
                    (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect),
                    (src, srcrect, dst, dstrect), -1)

// Sound, for the built-in synthesiser.
KELVARA_SDL_FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
                    (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                     int allowedChanges),
                    (device, iscapture, desired, obtained, allowedChanges), 0)
KELVARA_SDL_FORWARD(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pauseOn), (dev, pauseOn), void())
KELVARA_SDL_FORWARD(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev), void())
