// Glyphs for the software canvas, drawn by GDI. Each glyph comes from
// GetGlyphOutline: 1-bit where the font's gasp table asks for no smoothing
// at that size (Tahoma's crisp small sizes), grey elsewhere, the way Windows
// draws the same text on screen. Heights are Windows' own text metrics.
#include "platform/Fonts.h"

#include "platform/win32/Win32Api.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct FontKey {
    AnsiString face;
    int32_t em;
    bool bold;
    bool operator<(const FontKey& o) const { return std::tie(face, em, bold) < std::tie(o.face, o.em, o.bold); }
};

struct FontEntry {
    HFONT font = nullptr;
    bool grey = false;
    bool thinStrokes = false;
    plat::FontMetrics metrics;
};

// Windows-1252 0x80-0x9F in Unicode; the rest of the 8-bit range is Latin-1.
constexpr uint16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

UINT unicodeOf(uint8_t ch)
{
    return ch >= 0x80 && ch <= 0x9F ? cp1252High[ch - 0x80] : ch;
}

HDC fontDc()
{
    static HDC dc = ::CreateCompatibleDC(nullptr);
    return dc;
}

uint16_t bigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The gasp table lists size ranges and whether text in each is smoothed.
// Without one, every size is.
bool smoothedAt(HDC dc, int32_t ppem)
{
    constexpr DWORD gaspTag = 'g' | 'a' << 8 | 's' << 16 | static_cast<DWORD>('p') << 24;
    constexpr uint16_t gaspDoGray = 0x0002;
    DWORD size = ::GetFontData(dc, gaspTag, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 4)
        return true;
    std::vector<uint8_t> t(size);
    if (::GetFontData(dc, gaspTag, 0, t.data(), size) != size)
        return true;
    uint16_t ranges = bigEndian16(&t[2]);
    for (DWORD i = 0; i < ranges && 8 + 4 * i <= size; ++i) {
        const uint8_t* r = &t[4 + 4 * i];
        if (ppem <= bigEndian16(r))
            return (bigEndian16(r + 2) & gaspDoGray) != 0;
    }
    return true;
}

// Wine's Tahoma-metric bold, which Windows itself never has: a bold face
// with the strokes of the regular one, known by its full name.
bool isThinBold(HDC dc)
{
    const UINT size = ::GetOutlineTextMetricsA(dc, 0, nullptr);
    if (size < sizeof(OUTLINETEXTMETRICA))
        return false;
    std::vector<char> buffer(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    if (::GetOutlineTextMetricsA(dc, size, otm) == 0)
        return false;
    const auto offset = reinterpret_cast<uintptr_t>(otm->otmpFullName);
    if (offset == 0 || offset >= size)
        return false;
    const std::string fullName(buffer.data() + offset, ::strnlen(buffer.data() + offset, size - offset));
    return fullName == "Wine Tahoma Bold";
}

const FontEntry* fontFor(const AnsiString& face, int32_t emPixels, bool bold)
{
    static std::map<FontKey, FontEntry> cache;
    if (emPixels < 1 || emPixels > 2000 || face.size() >= LF_FACESIZE)
        return nullptr;
    FontKey key{face, emPixels, bold};
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.font ? &it->second : nullptr;

    FontEntry& e = cache[key];
    HDC dc = fontDc();
    if (!dc)
        return nullptr;
    // A negative height asks for an em of that many pixels.
    e.font =
        ::CreateFontA(-emPixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    if (!e.font)
        return nullptr;
    ::SelectObject(dc, e.font);
    TEXTMETRICA tm{};
    if (!::GetTextMetricsA(dc, &tm)) {
        ::DeleteObject(e.font);
        e.font = nullptr;
        return nullptr;
    }
    e.metrics = {tm.tmAscent, tm.tmDescent};
    e.grey = smoothedAt(dc, emPixels);
    e.thinStrokes = isThinBold(dc);
    return &e;
}

} // namespace

bool plat::fontMetrics(const AnsiString& face, int32_t emPixels, bool bold, FontMetrics& out)
{
    const FontEntry* e = fontFor(face, emPixels, bold);
    if (!e)
        return false;
    out = e->metrics;
    return true;
}

bool plat::renderGlyph(const AnsiString& face, int32_t emPixels, bool bold, uint8_t ch, GlyphImage& out)
{
    const FontEntry* e = fontFor(face, emPixels, bold);
    if (!e)
        return false;
    HDC dc = fontDc();
    ::SelectObject(dc, e->font);
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const UINT format = e->grey ? GGO_GRAY8_BITMAP : GGO_BITMAP;
    GLYPHMETRICS gm{};
    DWORD size = ::GetGlyphOutlineW(dc, unicodeOf(ch), format, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR)
        return false;

    out = GlyphImage{};
    out.advance = gm.gmCellIncX;
    out.mono = !e->grey;
    out.thinStrokes = e->thinStrokes;
    if (size == 0)
        return true; // a blank glyph such as the space: only its advance

    std::vector<uint8_t> bits(size);
    if (::GetGlyphOutlineW(dc, unicodeOf(ch), format, &gm, size, bits.data(), &identity) == GDI_ERROR)
        return false;
    const int32_t w = static_cast<int32_t>(gm.gmBlackBoxX);
    const int32_t h = static_cast<int32_t>(gm.gmBlackBoxY);
    // Rows are padded to 4 bytes in both formats.
    const int32_t stride = e->grey ? (w + 3) & ~3 : ((w + 31) / 32) * 4;
    if (w <= 0 || h <= 0 || static_cast<DWORD>(stride) * h > size)
        return true;

    out.width = w;
    out.rows = h;
    out.left = gm.gmptGlyphOrigin.x;
    out.top = gm.gmptGlyphOrigin.y;
    out.coverage.resize(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = &bits[static_cast<size_t>(y) * stride];
        uint8_t* dst = &out.coverage[static_cast<size_t>(y) * w];
        for (int32_t x = 0; x < w; ++x) {
            if (e->grey) // 65 levels, 0 to 64
                dst[x] = static_cast<uint8_t>((std::min<int>(row[x], 64) * 255 + 32) / 64);
            else
                dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
    }
    return true;
}
