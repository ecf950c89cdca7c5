#pragma once
// Writes a picture as a PNG file, so that tests and tools can leave pictures
// for a person to look at. Uncompressed (stored) deflate blocks: the files
// are larger than they could be, but the writer needs no library.
#include "gfx/Limage.h"
#include "platform/Types.h"

bool savePng(const Limage& picture, const AnsiString& path);
