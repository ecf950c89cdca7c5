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

} // namespace plat
