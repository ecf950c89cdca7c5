#pragma once
// Soft-edged points and circles plotted straight into a picture's rows, for
// round shapes that the canvas would draw with jagged edges. Calls chain:
//     AntialiasPen().setTarget(&picture).setColour(c).circle(x, y, r, 1);
// A pen is a few words: every drawing makes its own, so that pictures drawn
// on different threads never share one.
#include "gfx/Limage.h"
#include "platform/Types.h"

#include <cstdint>

class AntialiasPen {
  public:
    Limage* target = nullptr; // drawn into; never owned
    int32_t blue = 0;
    int32_t green = 0;
    int32_t red = 0;

    AntialiasPen& setTarget(Limage* picture);
    AntialiasPen& setColour(TColor colour);
    // Blends the four pixels around (x, y) toward the pen colour by their
    // distance from the point; drawn only when all four are in the picture.
    AntialiasPen& plot(double x, double y);
    // filled: a solid disc through the canvas first; then a soft outline of
    // about 2 pi radius points one pixel apart.
    AntialiasPen& circle(double cx, double cy, double radius, uint8_t filled);
};
