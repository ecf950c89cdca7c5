#pragma once
// Glyphs and metrics per (face, height, bold), kept for the life of the
// process so that writing a label costs only the blending of its pixels.
#include "platform/Fonts.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>

struct CachedGlyph {
    bool loaded = false; // asked of the rasteriser (even when it had none)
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
