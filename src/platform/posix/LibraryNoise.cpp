#include "platform/posix/LibraryNoise.h"

#include "platform/sdl/SdlDesktop.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

void sdlLogNothing(void*, int, SDL_LogPriority, const char*)
{
}
void alsaNothing(const char*, int, const char*, int, const char*, ...)
{
}
void jackNothing(const char*)
{
}

} // namespace

void plat::posix::quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_LogSetOutputFunction(sdlLogNothing, nullptr);
        snd_lib_error_set_handler(alsaNothing);
        jack_set_error_function(jackNothing);
        jack_set_info_function(jackNothing);
        // FluidSynth is silenced where it is loaded, in BuiltInSynth.

        // Hints are read by whichever thread starts a subsystem, so they are
        // all set here, once, before either can.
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

int plat::posix::muteStderr()
{
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    if (saved < 0)
        return -1;
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        close(saved);
        return -1;
    }
    dup2(null, STDERR_FILENO);
    close(null);
    return saved;
}

void plat::posix::restoreStderr(int token)
{
    if (token < 0)
        return;
    std::fflush(stderr);
    dup2(token, STDERR_FILENO);
    close(token);
}
