// Milliseconds of the monotonic clock, wrapping as an unsigned 32-bit number
// the way the program's time arithmetic expects. Linux sleeps to the
// millisecond without being asked, so the timer resolution calls do nothing.
#include "platform/Time.h"

#include <cerrno>
#include <ctime>

namespace {

uint32_t monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

} // namespace

uint32_t plat::timeGetTime()
{
    return monotonicMs();
}
uint32_t plat::GetTickCount()
{
    return monotonicMs();
}

void plat::Sleep(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void plat::timeBeginPeriod(uint32_t)
{
}
void plat::timeEndPeriod(uint32_t)
{
}

int64_t plat::wallClockMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

plat::CivilTime plat::localTime(int64_t wallMs)
{
    // Whole seconds toward the past, also before 1970.
    const time_t t = static_cast<time_t>(wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000);
    tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}
