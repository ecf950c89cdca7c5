#pragma once
// Canvas helpers: a line-by-line gradient, a clip given as an inclusive
// rectangle, and the copy of a picture's rectangle onto a (window) canvas.
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "platform/Types.h"

#include <cstdint>

// Fills the inclusive rectangle: from `from` at the top row (left column when
// horizontal) to `to` at the bottom row (right column), one line per step.
// Leaves pen and brush colour at the last shade.
void gradientFill(Canvas& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor from, TColor to,
                  uint8_t horizontal);

// A line in one colour from (x0, y0) up to, not including, (x1, y1).
void drawLine(Canvas& canvas, TColor colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// A solid fill in one colour; the right and bottom edges are left out.
void fillSolid(Canvas& canvas, TColor colour, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Limits drawing to Left..Right by Top..Bottom, all inclusive.
void clipCanvas(Canvas& canvas, const TRect& rect);
void unclipCanvas(Canvas& canvas);

// The part of source under rect lands on the canvas moved by (x, y); an
// unset rect does nothing. A window canvas marks just that part dirty.
void copyToCanvas(const Limage& source, Canvas& canvas, const TRect& rect, int32_t x, int32_t y);
