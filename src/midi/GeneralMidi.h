#pragma once
// Names of the 128 General MIDI programs (0-based, as sent in a program
// change) and of their 16 families of eight.
#include "base/Llist.h"
#include "platform/Types.h"

#include <cstdint>

// The names in program order; empty until the first programName call with a
// valid number fills it.
Llist<AnsiString>& programNames();

// Empty for a number outside 0..127.
AnsiString programName(int32_t program);
AnsiString familyName(int32_t program);
