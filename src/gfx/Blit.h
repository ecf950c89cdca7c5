#pragma once
// Copies and blends of a source picture into a destination picture at (x, y)
// of the destination, limited to the destination's clip rectangle. A centred
// source is placed by its centre. Channels pair up as the pixel's bytes
// (blue, green, red) with the colour's blue, green and red.
#include "gfx/BlendTables.h"
#include "gfx/Limage.h"

#include <cstdint>

// Copies every source pixel that differs from keyColour (-1: every pixel).
void blitKeyed(const Limage& source, Limage& dest, int32_t x, int32_t y, TColor keyColour);

// Unless the source pixel equals keyColour (-1: never), each destination
// channel becomes tintTable[tint channel][source channel].
void blitTinted(const Limage& source, Limage& dest, int32_t x, int32_t y, TColor keyColour, TColor tintColour,
                const BlendTable& tintTable);

// Each destination channel becomes blendTable[source channel][destination channel].
void blitBlend(const Limage& source, Limage& dest, int32_t x, int32_t y, const BlendTable& blendTable);

// t = tintTable[tint channel][source channel]; destination = blendTable[t][destination].
void blitTintBlend(const Limage& source, Limage& dest, int32_t x, int32_t y, const BlendTable& tintTable,
                   TColor tintColour, const BlendTable& blendTable);
