// SDL's settings that must be in place before any of its subsystems starts:
// the hints and its log. The window code and the synthesiser's audio start
// SDL on different threads, and each reads the hints as it starts, so both
// call this first.
#include "SdlDesktop.h"

#include <SDL.h>

#include <mutex>

namespace {

void logNothing(void*, int, SDL_LogPriority, const char*)
{
}

} // namespace

void sdldesk::prepareSdl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The program prints nothing in normal use.
        SDL_LogSetOutputFunction(logNothing, nullptr);
        // The window surface through OpenGL costs 180 ms to create and over
        // a millisecond per update; in memory it is far cheaper.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Otherwise the click that brings the focus back is swallowed.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_APP_NAME, "Kelvara Virtual Piano Keyboard");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Kelvara Virtual Piano Keyboard");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Piano");
    });
}
