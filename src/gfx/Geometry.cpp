/*
 * Sets, shifts and tests rectangles and points by plain coordinate arithmetic, with no shared
 * state.
 */
#include "gfx/Geometry.h"

void setRect(TRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    rect.Left = left;
    rect.Top = top;
    rect.Right = right;
    rect.Bottom = bottom;
}

// The four sums are made before out is written, so out may be rect itself.
void offsetRect(TRect& out, const TRect& rect, int32_t dx, int32_t dy)
{
    out = {rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
}

bool isRectUnset(const TRect& rect)
{
    return rect.Top == unsetRectTop;
}

bool pointInRect(int32_t x, int32_t y, const TRect& rect)
{
    return x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
}

void makePoint(TPoint& out, int32_t x, int32_t y)
{
    out.X = x;
    out.Y = y;
}
