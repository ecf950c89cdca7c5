#pragma once
// A 24-bit picture in memory: rows top-down, three bytes per pixel in the
// order blue, green, red. Window pictures, off-screen pictures and the
// software canvas all work on this one layout.
#include "platform/Types.h"

#include <cstdint>

struct PixelSurface {
    uint8_t* bits = nullptr; // row 0 first
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0; // bytes from one row to the next

    uint8_t* row(int32_t y) const { return bits + static_cast<intptr_t>(y) * pitch; }
    bool isEmpty() const { return bits == nullptr || width <= 0 || height <= 0; }
};

// Told about every rectangle of a window picture that changed, so the backend
// can present just those parts. Rectangles use the fill convention: Right and
// Bottom are one past the last pixel.
class DirtySink {
  public:
    virtual void markDirty(const TRect& r) = 0;

  protected:
    ~DirtySink() = default;
};

// Rows of a window picture are 4-byte aligned so a Windows DIB can share them.
constexpr int32_t surfacePitch(int32_t width)
{
    return (width * 3 + 3) & ~3;
}
