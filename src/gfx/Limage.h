#pragma once
// The off-screen 24-bit picture: one pointer per pixel row for direct pixel
// work, a destination clip for the copies and blends (Blit.h), and a Canvas on
// the same memory for text and vector drawing. Row access and canvas drawing
// may be mixed freely.
#include "gfx/Canvas.h"
#include "gfx/Graphic.h"
#include "platform/PixelSurface.h"
#include "platform/Types.h"

#include <cstdint>

class Limage {
  public:
    // The destination clip, inclusive on all four sides; 0..-1 when empty.
    // It limits copies and blends into this picture, not canvas drawing.
    int32_t clipLeft = 0;
    int32_t clipRight = -1;
    int32_t clipTop = 0;
    int32_t clipBottom = -1;
    // Set: positioned by its centre when it is the source of a copy.
    uint8_t centred = 0;
    uint8_t** rows = nullptr; // row 0 at the top; width * 3 bytes each (blue, green, red)
    int32_t width = 0;
    int32_t height = 0;
    const PixelSurface* bitmap = nullptr; // the pixel store, null when empty

    static constexpr int32_t maxSize = 10000;

    Limage();
    ~Limage();
    // Copies are deep (assign), so that lists of controls may copy their faces.
    Limage(const Limage& other);
    Limage& operator=(const Limage& other);

    // False, leaving the picture as it was, for a size below 1 or above 10000.
    // New pixels are black.
    bool create(int32_t newWidth, int32_t newHeight);
    bool loadFromGraphic(const Graphic* graphic);
    void assign(const Limage& other);
    void release();
    bool isValid() const { return rows != nullptr; }

    void setClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void resetClip();
    Limage& centredSource();

    Limage& fill(TColor colour);
    Limage& tint(TColor colour);
    Limage& invert();
    Limage& mirror();

    // The canvas on this picture's pixels (font "Tahoma" after create).
    Canvas& canvas() { return canvas_; }
    const PixelSurface& surface() const { return surface_; }

  private:
    bool allocate(int32_t newWidth, int32_t newHeight);

    uint8_t* pixels_ = nullptr;
    PixelSurface surface_;
    Canvas canvas_;
};
