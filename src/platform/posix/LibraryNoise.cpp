/*
 * Silences libraries in two ways: ALSA's and JACK's message handlers become empty functions, once
 * per process, while descriptor 2 is redirected between muteStderr and restoreStderr, whose token
 * is the saved duplicate.
 */
#include "platform/posix/LibraryNoise.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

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
        snd_lib_error_set_handler(alsaNothing);
        jack_set_error_function(jackNothing);
        jack_set_info_function(jackNothing);
        // FluidSynth is silenced where it is loaded, in BuiltInSynth, and
        // SDL where it starts (sdl/SdlHints.cpp).
    });
}

int plat::posix::muteStderr()
{
    // Text still buffered from before the switch would otherwise end up in /dev/null.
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
    // Anything buffered while muted must drain into /dev/null before the old stream returns.
    std::fflush(stderr);
    dup2(token, STDERR_FILENO);
    close(token);
}
