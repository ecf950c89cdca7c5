#include "gfx/GlyphCache.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::vector<std::unique_ptr<CachedFont>>& fonts()
{
    static std::vector<std::unique_ptr<CachedFont>> list;
    return list;
}

std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

// A positive height asks for a cell of that many pixels: the largest em
// whose cell fits, as Windows maps a cell height to a font.
int32_t emForHeight(const AnsiString& face, int32_t height, bool bold)
{
    if (height < 0)
        return -height;
    if (height == 0)
        return 11;
    for (int32_t em = height; em > 1; --em) {
        plat::FontMetrics m;
        if (plat::fontMetrics(face, em, bold, m) && m.ascent + m.descent <= height)
            return em;
    }
    return 1;
}

// Every grey stroke one pixel wider to the right: each pixel takes the
// larger coverage of itself and its left neighbour. The 1-bit glyphs of the
// small sizes come from the face's own bold bitmaps and stay as they are.
void thicken(plat::GlyphImage& g)
{
    if (g.mono || g.width <= 0 || g.rows <= 0)
        return;
    const int32_t w = g.width + 1;
    std::vector<uint8_t> wider(static_cast<size_t>(w) * g.rows, 0);
    for (int32_t y = 0; y < g.rows; ++y) {
        const uint8_t* src = g.coverage.data() + static_cast<size_t>(y) * g.width;
        uint8_t* dst = wider.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t here = x < g.width ? src[x] : 0;
            const uint8_t left = x > 0 ? src[x - 1] : 0;
            dst[x] = std::max(here, left);
        }
    }
    g.coverage = std::move(wider);
    g.width = w;
}

} // namespace

const plat::GlyphImage& CachedFont::glyph(uint8_t ch)
{
    CachedGlyph& g = glyphs[ch];
    if (g.loaded.load(std::memory_order_acquire))
        return g.image;
    const std::lock_guard<std::mutex> hold(cacheLock());
    if (!g.loaded.load(std::memory_order_relaxed)) {
        if (!plat::renderGlyph(face, em, bold, ch, g.image))
            g.image = plat::GlyphImage{};
        if (g.image.thinStrokes)
            thicken(g.image);
        g.loaded.store(true, std::memory_order_release);
    }
    return g.image;
}

int32_t CachedFont::textWidth(const AnsiString& text)
{
    int32_t w = 0;
    for (char c : text)
        w += glyph(static_cast<uint8_t>(c)).advance;
    return w;
}

CachedFont* cachedFont(const AnsiString& face, int32_t height, bool bold)
{
    const std::lock_guard<std::mutex> hold(cacheLock());
    for (auto& f : fonts())
        if (f->height == height && f->bold == bold && f->face == face)
            return f.get();
    auto f = std::make_unique<CachedFont>();
    f->face = face;
    f->height = height;
    f->bold = bold;
    f->em = emForHeight(face, height, bold);
    plat::FontMetrics m;
    if (plat::fontMetrics(face, f->em, bold, m)) {
        f->ascent = m.ascent;
        f->descent = m.descent;
    }
    fonts().push_back(std::move(f));
    return fonts().back().get();
}
