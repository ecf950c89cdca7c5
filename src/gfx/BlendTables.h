#pragma once
// The four blend tables shared by every picture, and SpotLight, whose one
// static instance builds them during start-up.
//
// A table is indexed [first][second]: first is the source channel (or the
// tint channel), second the destination channel (or the source channel when
// tinting), and it yields the resulting channel.
#include "gfx/Limage.h"

#include <cstdint>

using BlendTable = uint8_t[256][256];

extern BlendTable MultiplyTable; // floor(i * j / 255)
extern BlendTable AddTable;      // min(255, i + j)
extern BlendTable SubtractTable; // max(0, j - i): destination minus source
extern BlendTable SoftKeyTable;  // i above 24, else a fade from j (i = 0) to i (i = 24)

// Fills the tables the first time it is called; cheap afterwards.
void buildBlendTables();
bool blendTablesBuilt();

class SpotLight {
  public:
    Limage image;
};
