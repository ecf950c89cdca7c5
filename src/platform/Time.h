#pragma once
// Clock and sleeping. On Windows these are winmm/kernel32 calls; elsewhere a
// monotonic clock in milliseconds that wraps as an unsigned 32-bit number.
// The headless backend runs a manual clock that only Sleep and the waits move.
#include <cstdint>

namespace plat {

uint32_t timeGetTime();  // milliseconds, wraps at 2^32
uint32_t GetTickCount(); // milliseconds, wraps at 2^32
void Sleep(uint32_t ms);
void timeBeginPeriod(uint32_t ms); // no-op where the platform needs none
void timeEndPeriod(uint32_t ms);

// A date and time of day as a calendar shows it (month and day from 1).
struct CivilTime {
    int32_t year, month, day, hour, minute, second;
};
// The wall clock in milliseconds since 1970 (UTC); it may jump when the user
// sets the clock, so durations come from timeGetTime. The headless backend's
// follows its manual clock from a fixed moment a test may set.
int64_t wallClockMs();
// That moment in the user's time zone (headless: in UTC, the same anywhere).
CivilTime localTime(int64_t wallMs);

} // namespace plat
