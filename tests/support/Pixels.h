#pragma once
// The pixel readers of every picture test: a pixel of a picture or of a
// window's surface as 0x00BBGGRR, and a DirtySink that remembers what it was
// told.
#include "gfx/Limage.h"
#include "platform/PixelSurface.h"

#include <vector>

inline TColor pixelOf(const uint8_t* q)
{
    return q[2] | (q[1] << 8) | (q[0] << 16);
}

inline TColor at(const Limage& p, int32_t x, int32_t y)
{
    return pixelOf(p.rows[y] + x * 3);
}

inline TColor at(const PixelSurface& s, int32_t x, int32_t y)
{
    return pixelOf(s.row(y) + x * 3);
}

inline void put(Limage& p, int32_t x, int32_t y, TColor c)
{
    uint8_t* q = p.rows[y] + x * 3;
    q[0] = static_cast<uint8_t>(c >> 16);
    q[1] = static_cast<uint8_t>(c >> 8);
    q[2] = static_cast<uint8_t>(c);
}

inline bool samePixels(const Limage& a, const Limage& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (at(a, x, y) != at(b, x, y))
                return false;
    return true;
}

struct DirtyLog : DirtySink {
    std::vector<TRect> rects;
    void markDirty(const TRect& r) override { rects.push_back(r); }
};
