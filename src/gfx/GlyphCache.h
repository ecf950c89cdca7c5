#pragma once
// Glyphs and metrics per (face, height, bold), kept for the life of the
// process so that writing a label costs only the blending of its pixels.
// Safe to share between threads: the splash's painter writes text while the
// main thread does. A glyph, once loaded, never changes; loading one and
// adding a font take one lock, which also keeps the rasteriser (not safe
// for two threads at once) to one thread at a time.
#include "platform/Fonts.h"
#include "platform/Types.h"

#include <array>
#include <atomic>
#include <cstdint>

struct CachedGlyph {
    std::atomic<bool> loaded = false; // asked of the rasteriser (even when it had none); image is final
    plat::GlyphImage image;
};

struct CachedFont {
    AnsiString face;
    int32_t height = 0; // as the canvas was given it (negative: em pixels)
    bool bold = false;
    int32_t em = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    std::array<CachedGlyph, 256> glyphs;

    const plat::GlyphImage& glyph(uint8_t ch);
    int32_t textWidth(const AnsiString& text);
};

// The same pointer for the same font for the whole run.
CachedFont* cachedFont(const AnsiString& face, int32_t height, bool bold);
