/*
 * Four picture copies share one path: clipSpan places the source and cuts it to the destination's
 * clip, forEachPixel walks what is left, and each blit supplies a small function that works out
 * one three-byte pixel. Clipping is done once, up front, so the per-pixel functions do no bounds
 * checks. If nothing is covered, the destination stays as it was.
 */
#include "gfx/Blit.h"

namespace {

// The part of the source that lands inside the destination's clip.
struct Span {
    int32_t destX = 0;   // first destination column
    int32_t sourceX = 0; // first source column
    int32_t columns = 0;
    int32_t firstRow = 0; // source rows firstRow..lastRow go to destination rows y + r
    int32_t lastRow = -1;
    int32_t y = 0;
};

// Returns true only when at least one pixel is covered. The clip edges are inclusive, hence the +
// 1 and - 1 in the tests.
bool clipSpan(const Limage& s, const Limage& d, int32_t x, int32_t y, Span& out)
{
    if (!s.isValid() || !d.isValid() || s.width < 1 || s.height < 1)
        return false;
    if (d.clipRight < d.clipLeft || d.clipBottom < d.clipTop)
        return false;
    if (s.centred) {
        // The half is truncated: a source 5 wide at x = 10 covers columns 8 to 12, one 4 wide
        // covers 8 to 11.
        x -= s.width / 2;
        y -= s.height / 2;
    }
    if (x > d.clipRight || x + s.width - 1 < d.clipLeft)
        return false;
    int32_t first = 0, w = s.width;
    // The right cut comes before the left one because it needs the unmoved x. For a source 10 wide
    // at x = -3 and a clip of 0..4, w becomes 8, first 3 and x 0, which leaves 5 columns.
    if (x + s.width > d.clipRight + 1)
        w = d.clipRight - x + 1;
    if (x < d.clipLeft) {
        first = d.clipLeft - x;
        x = d.clipLeft;
    }
    if (y > d.clipBottom || y + s.height - 1 < d.clipTop)
        return false;
    int32_t top = 0, bottom = s.height - 1;
    if (y + s.height > d.clipBottom + 1)
        bottom = d.clipBottom - y;
    // y itself is not moved, since rows are addressed as y + r: with clipTop 0 and y = -2 the
    // first source row is 2, which lands on row 0.
    if (y < d.clipTop)
        top = d.clipTop - y;
    out = {x, first, w - first, top, bottom, y};
    return out.columns > 0 && out.lastRow >= out.firstRow;
}

// Calls op(sourcePixel, destPixel) for every covered pixel.
template <typename Op> void forEachPixel(const Limage& s, Limage& d, int32_t x, int32_t y, Op op)
{
    Span sp;
    if (!clipSpan(s, d, x, y, sp))
        return;
    for (int32_t r = sp.firstRow; r <= sp.lastRow; ++r) {
        const uint8_t* src = s.rows[r] + sp.sourceX * 3;
        uint8_t* dst = d.rows[sp.y + r] + sp.destX * 3;
        for (int32_t i = 0; i < sp.columns; ++i, src += 3, dst += 3)
            op(src, dst);
    }
}

TColor pixelColour(const uint8_t* p)
{
    return p[2] | (p[1] << 8) | (p[0] << 16);
}

} // namespace

void blitKeyed(const Limage& source, Limage& dest, int32_t x, int32_t y, TColor keyColour)
{
    forEachPixel(source, dest, x, y, [keyColour](const uint8_t* s, uint8_t* d) {
        // pixelColour yields 0 to 0xFFFFFF, so -1 cannot match a pixel and is free to mean no key.
        if (keyColour == -1 || pixelColour(s) != keyColour) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    });
}

void blitTinted(const Limage& source, Limage& dest, int32_t x, int32_t y, TColor keyColour, TColor tintColour,
                const BlendTable& tintTable)
{
    const uint8_t* tb = tintTable[(tintColour >> 16) & 0xFF];
    const uint8_t* tg = tintTable[(tintColour >> 8) & 0xFF];
    const uint8_t* tr = tintTable[tintColour & 0xFF];
    forEachPixel(source, dest, x, y, [=](const uint8_t* s, uint8_t* d) {
        if (keyColour == -1 || pixelColour(s) != keyColour) {
            d[0] = tb[s[0]];
            d[1] = tg[s[1]];
            d[2] = tr[s[2]];
        }
    });
}

void blitBlend(const Limage& source, Limage& dest, int32_t x, int32_t y, const BlendTable& blendTable)
{
    forEachPixel(source, dest, x, y, [&blendTable](const uint8_t* s, uint8_t* d) {
        d[0] = blendTable[s[0]][d[0]];
        d[1] = blendTable[s[1]][d[1]];
        d[2] = blendTable[s[2]][d[2]];
    });
}

void blitTintBlend(const Limage& source, Limage& dest, int32_t x, int32_t y, const BlendTable& tintTable,
                   TColor tintColour, const BlendTable& blendTable)
{
    const uint8_t* tb = tintTable[(tintColour >> 16) & 0xFF];
    const uint8_t* tg = tintTable[(tintColour >> 8) & 0xFF];
    const uint8_t* tr = tintTable[tintColour & 0xFF];
    forEachPixel(source, dest, x, y, [&](const uint8_t* s, uint8_t* d) {
        d[0] = blendTable[tb[s[0]]][d[0]];
        d[1] = blendTable[tg[s[1]]][d[1]];
        d[2] = blendTable[tr[s[2]]][d[2]];
    });
}
