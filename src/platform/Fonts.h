#pragma once
// Glyph rasteriser under the software canvas: FreeType on Linux and in the
// tests, GDI on Windows. Sizes follow Windows' convention: a font height of
// -h means an em of h pixels.
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace plat {

struct FontMetrics {
    int32_t ascent = 0;  // pixels above the baseline, as Windows reports it
    int32_t descent = 0; // pixels below; text height = ascent + descent
};

struct GlyphImage {
    int32_t width = 0;             // pixels
    int32_t rows = 0;              // pixels
    int32_t left = 0;              // from the pen position to the first column
    int32_t top = 0;               // from the baseline up to the first row
    int32_t advance = 0;           // pen advance in whole pixels
    bool mono = false;             // came from a 1-bit bitmap: coverage is 0 or 255 only
    std::vector<uint8_t> coverage; // width * rows, 0 (none) to 255 (full)
    // The face is a bold one drawn with regular-weight strokes (the
    // Tahoma-metric bold that Wine ships): the canvas thickens its grey
    // glyphs, leaving the advance as it is.
    bool thinStrokes = false;
};

// face is the family name ("Tahoma"); characters are 8-bit (Windows-1252).
bool fontMetrics(const AnsiString& face, int32_t emPixels, bool bold, FontMetrics& out);
bool renderGlyph(const AnsiString& face, int32_t emPixels, bool bold, uint8_t ch, GlyphImage& out);

} // namespace plat
