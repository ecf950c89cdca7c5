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
