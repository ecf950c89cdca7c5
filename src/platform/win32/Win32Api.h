#pragma once
// windows.h with the parts we do not use left out and without its min/max
// macros. The backend names the A (8-bit) calls explicitly: all text of the
// program is 8-bit.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
