#pragma once
// Rectangle and point helpers. Hit tests include all four edges; fills take
// Right and Bottom as one past the last pixel (see Canvas).
#include "platform/Types.h"

#include <cstdint>

// A rectangle whose Top is this value has never been set: copying it to a
// window does nothing.
constexpr int32_t unsetRectTop = 1000000;

void setRect(TRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void offsetRect(TRect& out, const TRect& rect, int32_t dx, int32_t dy);
bool isRectUnset(const TRect& rect);
bool pointInRect(int32_t x, int32_t y, const TRect& rect);
void makePoint(TPoint& out, int32_t x, int32_t y);
