#pragma once
// The four small pictures of the maker's other programs on the splash
// window, drawn in code at the sizes the splash lays out:
//   1  56 x 43   a little keyboard
//   2  54 x 54   a pad of four drum pads
//   3  180 x 86  a wordmark on black (black lets the background through)
//   4  103 x 62  a guitar
#include "gfx/Limage.h"

#include <cstdint>

constexpr int32_t splashPictureCount = 4;

// Creates and paints picture 1 to 4; false for any other number.
bool paintSplashPicture(int32_t which, Limage& picture);
