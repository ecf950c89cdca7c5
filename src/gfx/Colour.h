#pragma once
// Colour arithmetic on 0x00BBGGRR values. Every shade the program draws is
// derived from a few base colours with these, so their truncation rules are
// part of the look: results truncate toward zero.
#include "platform/Types.h"

#include <cstdint>

// Channels taken with signed arithmetic, so -1 yields -1 in every channel.
void splitColour(TColor colour, int32_t& red, int32_t& green, int32_t& blue);

// Each channel times factor, truncated, at most 255 (no lower limit).
TColor scaleColour(TColor colour, float factor);

// Each channel a + f * (b - a), truncated and kept to its low 8 bits.
TColor mixColours(TColor a, TColor b, float f);

// Packs three channels as 0x00BBGGRR.
constexpr TColor packColour(int32_t red, int32_t green, int32_t blue)
{
    return red | (green << 8) | (blue << 16);
}
