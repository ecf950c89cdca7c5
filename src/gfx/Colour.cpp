#include "gfx/Colour.h"

void splitColour(TColor colour, int32_t& red, int32_t& green, int32_t& blue)
{
    red = colour % 256;
    green = (colour >> 8) % 256;
    blue = (colour >> 16) % 256;
}

namespace {

// The product is taken exactly (a double holds any channel times a float),
// so that 80 x 0.45f, just below 36, truncates to 35 as the shades expect.
int32_t scaleChannel(int32_t c, float factor)
{
    int32_t v = static_cast<int32_t>(static_cast<double>(c) * factor);
    return v > 255 ? 255 : v;
}

int32_t mixChannel(int32_t a, int32_t b, float f)
{
    return static_cast<int32_t>(static_cast<float>(a) + f * static_cast<float>(b - a)) & 0xFF;
}

} // namespace

TColor scaleColour(TColor colour, float factor)
{
    int32_t r, g, b;
    splitColour(colour, r, g, b);
    return packColour(scaleChannel(r, factor), scaleChannel(g, factor), scaleChannel(b, factor));
}

TColor mixColours(TColor a, TColor b, float f)
{
    int32_t ra, ga, ba, rb, gb, bb;
    splitColour(a, ra, ga, ba);
    splitColour(b, rb, gb, bb);
    return packColour(mixChannel(ra, rb, f), mixChannel(ga, gb, f), mixChannel(ba, bb, f));
}
