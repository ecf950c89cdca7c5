#include "gfx/GlyphCache.h"

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<CachedFont>>& fonts()
{
    static std::vector<std::unique_ptr<CachedFont>> list;
    return list;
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

} // namespace

const plat::GlyphImage& CachedFont::glyph(uint8_t ch)
{
    CachedGlyph& g = glyphs[ch];
    if (!g.loaded) {
        g.loaded = true;
        if (!plat::renderGlyph(face, em, bold, ch, g.image))
            g.image = plat::GlyphImage{};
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
