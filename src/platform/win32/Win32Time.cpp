// Clock and sleeping: winmm's millisecond clock and kernel32's tick count.
#include "platform/Time.h"

#include "platform/win32/Win32Api.h"

#include <mmsystem.h>

uint32_t plat::timeGetTime()
{
    return ::timeGetTime();
}
uint32_t plat::GetTickCount()
{
    return ::GetTickCount();
}
void plat::Sleep(uint32_t ms)
{
    ::Sleep(ms);
}
void plat::timeBeginPeriod(uint32_t ms)
{
    ::timeBeginPeriod(ms);
}
void plat::timeEndPeriod(uint32_t ms)
{
    ::timeEndPeriod(ms);
}

int64_t plat::wallClockMs()
{
    FILETIME ft{};
    ::GetSystemTimeAsFileTime(&ft);
    // The high half is widened before the shift, because shifting a 32-bit DWORD by 32 bits is
    // undefined in C++.
    const int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // 100 ns steps since 1601.
    return ticks / 10000 - 11644473600000LL;
}

plat::CivilTime plat::localTime(int64_t wallMs)
{
    // Reverses wallClockMs: wallMs 0 becomes 116444736000000000 ticks, the start of 1970 in UTC.
    const int64_t ticks = (wallMs + 11644473600000LL) * 10000;
    FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    // The null zone argument below selects the system's active time zone.
    SYSTEMTIME u{}, local{};
    ::FileTimeToSystemTime(&utc, &u);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &u, &local);
    // The milliseconds are dropped, so times within one second give equal results.
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}
