/*
 * Owns a block of pixels and a table of row pointers, and edits the pixels in place through that
 * table. Memory is set up in allocate, which create, loadFromGraphic and assign reach after their
 * own checks, and is given back in release. Both change the sizes, rows and surface together, so a
 * valid picture can be walked by its rows and sizes without further checks. The editing calls
 * return the picture for chaining and leave an empty one alone.
 */
#include "gfx/Limage.h"

#include "gfx/BlendTables.h"

#include <algorithm>
#include <cstring>
#include <new>

// The canvas is given the address of surface_, so a resize assigns a new value to that member and
// the canvas need not be rebuilt.
Limage::Limage() : canvas_(&surface_)
{
    buildBlendTables();
}

Limage::~Limage()
{
    release();
}

// Starts from an empty picture so that the canvas refers to this object's surface, not to the
// other's.
Limage::Limage(const Limage& other) : Limage()
{
    assign(other);
}

Limage& Limage::operator=(const Limage& other)
{
    assign(other);
    return *this;
}

// Both blocks are requested before the old ones go. If either request fails, the old picture is
// dropped too and the result is an empty one. The caller has checked the size.
bool Limage::allocate(int32_t newWidth, int32_t newHeight)
{
    const int32_t pitch = surfacePitch(newWidth);
    auto* pixels = new (std::nothrow) uint8_t[static_cast<size_t>(pitch) * newHeight]();
    auto* rowList = new (std::nothrow) uint8_t*[static_cast<size_t>(newHeight)];
    if (pixels == nullptr || rowList == nullptr) {
        delete[] pixels;
        delete[] rowList;
        release();
        return false;
    }
    release();
    pixels_ = pixels;
    rows = rowList;
    width = newWidth;
    height = newHeight;
    surface_ = {pixels_, width, height, pitch};
    for (int32_t r = 0; r < height; ++r)
        rows[r] = surface_.row(r);
    bitmap = &surface_;
    canvas_.setFontName("Tahoma");
    resetClip();
    return true;
}

bool Limage::create(int32_t newWidth, int32_t newHeight)
{
    if (newWidth < 1 || newWidth > maxSize || newHeight < 1 || newHeight > maxSize)
        return false;
    return allocate(newWidth, newHeight);
}

bool Limage::loadFromGraphic(const Graphic* graphic)
{
    if (graphic == nullptr)
        return false;
    // From here on a refused graphic leaves the picture empty; only a null one leaves it as it
    // was.
    release();
    const int32_t w = graphic->width, h = graphic->height;
    if (w < 1 || h < 1 || graphic->pixels.size() < static_cast<size_t>(w) * h * 3)
        return false;
    if (!allocate(w, h))
        return false;
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(rows[r], graphic->pixels.data() + static_cast<size_t>(r) * w * 3, static_cast<size_t>(w) * 3);
    return true;
}

// Takes over size and pixels but not centred or the clip, which is reset to the whole picture. An
// empty source empties this picture.
void Limage::assign(const Limage& other)
{
    if (&other == this)
        return;
    if (!other.isValid()) {
        release();
        return;
    }
    // A picture of the same size keeps its memory: new pages cost more to
    // touch the first time than the copy itself.
    if (width == other.width && height == other.height) {
        canvas_.setFontName("Tahoma");
        resetClip();
    } else if (!allocate(other.width, other.height)) {
        return;
    }
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(rows[r], other.rows[r], static_cast<size_t>(width) * 3);
}

void Limage::release()
{
    delete[] pixels_;
    delete[] rows;
    pixels_ = nullptr;
    rows = nullptr;
    bitmap = nullptr;
    width = 0;
    height = 0;
    surface_ = PixelSurface{};
    // With width and height at 0 this gives the empty clip, 0..-1.
    resetClip();
}

void Limage::setClip(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    auto clamp = [](int32_t v, int32_t last) { return std::max(0, std::min(v, last)); };
    clipLeft = clamp(left, width - 1);
    clipRight = clamp(right, width - 1);
    clipTop = clamp(top, height - 1);
    clipBottom = clamp(bottom, height - 1);
}

void Limage::resetClip()
{
    clipLeft = 0;
    clipTop = 0;
    clipRight = width - 1;
    clipBottom = height - 1;
}

Limage& Limage::centredSource()
{
    centred = 1;
    return *this;
}

Limage& Limage::fill(TColor colour)
{
    if (!isValid())
        return *this;
    const uint8_t b = static_cast<uint8_t>((colour >> 16) & 0xFF), g = static_cast<uint8_t>((colour >> 8) & 0xFF),
                  r = static_cast<uint8_t>(colour & 0xFF);
    uint8_t* first = rows[0];
    for (int32_t x = 0; x < width; ++x) {
        first[x * 3] = b;
        first[x * 3 + 1] = g;
        first[x * 3 + 2] = r;
    }
    for (int32_t y = 1; y < height; ++y)
        std::memcpy(rows[y], first, static_cast<size_t>(width) * 3);
    return *this;
}

Limage& Limage::tint(TColor colour)
{
    if (!isValid())
        return *this;
    const uint8_t* tb = MultiplyTable[(colour >> 16) & 0xFF];
    const uint8_t* tg = MultiplyTable[(colour >> 8) & 0xFF];
    const uint8_t* tr = MultiplyTable[colour & 0xFF];
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rows[y];
        for (int32_t x = 0; x < width; ++x, p += 3) {
            p[0] = tb[p[0]];
            p[1] = tg[p[1]];
            p[2] = tr[p[2]];
        }
    }
    return *this;
}

Limage& Limage::invert()
{
    if (!isValid())
        return *this;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rows[y];
        for (int32_t i = 0; i < width * 3; ++i)
            p[i] = static_cast<uint8_t>(255 - p[i]);
    }
    return *this;
}

Limage& Limage::mirror()
{
    if (!isValid())
        return *this;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rows[y];
        // An odd middle column stays where it is: at width 5, columns 0 and 4 swap, then 1 and 3.
        for (int32_t x = 0; x < width / 2; ++x)
            std::swap_ranges(p + x * 3, p + x * 3 + 3, p + (width - 1 - x) * 3);
    }
    return *this;
}
