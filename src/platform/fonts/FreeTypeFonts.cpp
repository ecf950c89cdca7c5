// Glyphs and metrics from FreeType. "Tahoma" is the Tahoma-metric font that
// ships with Wine (opened by its path, since fontconfig does not list it);
// any other family, or Tahoma when those files are missing, is whatever
// fontconfig matches for the name.
//
// Metrics follow Windows: the text cell comes from the OS/2 table's win
// ascent and descent, each rounded at the pixel size, because FreeType's
// size metrics differ at the sizes where the font has embedded bitmaps.
// Glyphs load with the default flags, so the embedded 1-bit bitmaps are used
// where the font has them (small sizes) and grey outlines elsewhere.
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* wineTahoma = "/usr/share/wine/fonts/tahoma.ttf";
constexpr const char* wineTahomaBold = "/usr/share/wine/fonts/tahomabd.ttf";
// Its PostScript name: a bold face with the strokes of the regular one.
constexpr const char* thinBoldName = "WineTahomaBold";

// Windows-1252 bytes 0x80..0x9F as Unicode (0 where the code page has none:
// those bytes keep their own value, as Windows maps them).
constexpr uint16_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

uint32_t toUnicode(uint8_t ch)
{
    if (ch >= 0x80 && ch < 0xA0 && cp1252High[ch - 0x80] != 0)
        return cp1252High[ch - 0x80];
    return ch;
}

struct LoadedFace {
    std::string family; // lower case
    bool bold = false;
    FT_Face face = nullptr; // null: no file could be found or opened
    int32_t sizeSet = 0;    // the em size last given to FreeType
    bool thinStrokes = false;
};

struct Library {
    FT_Library ft = nullptr;
    bool ftFailed = false;
    bool fcStarted = false;
    std::vector<std::unique_ptr<LoadedFace>> faces;

    ~Library()
    {
        for (auto& f : faces)
            if (f->face != nullptr)
                FT_Done_Face(f->face);
        if (ft != nullptr)
            FT_Done_FreeType(ft);
    }
};

Library& library()
{
    static Library lib;
    return lib;
}

std::string lowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string fontconfigMatch(const std::string& family, bool bold)
{
    Library& lib = library();
    if (!lib.fcStarted) {
        if (!FcInit())
            return {};
        lib.fcStarted = true;
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        path = reinterpret_cast<const char*>(file);
    if (match != nullptr)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

FT_Face openFile(const std::string& path)
{
    Library& lib = library();
    FT_Face face = nullptr;
    if (path.empty() || FT_New_Face(lib.ft, path.c_str(), 0, &face) != 0)
        return nullptr;
    return face;
}

LoadedFace* findFace(const AnsiString& family, bool bold)
{
    Library& lib = library();
    if (lib.ft == nullptr) {
        if (lib.ftFailed || FT_Init_FreeType(&lib.ft) != 0) {
            lib.ftFailed = true;
            lib.ft = nullptr;
            return nullptr;
        }
    }
    const std::string key = lowerCase(family);
    for (auto& f : lib.faces)
        if (f->family == key && f->bold == bold)
            return f->face != nullptr ? f.get() : nullptr;
    auto loaded = std::make_unique<LoadedFace>();
    loaded->family = key;
    loaded->bold = bold;
    if (key == "tahoma") {
        std::error_code ec;
        const char* path = bold ? wineTahomaBold : wineTahoma;
        if (std::filesystem::exists(path, ec))
            loaded->face = openFile(path);
    }
    if (loaded->face == nullptr)
        loaded->face = openFile(fontconfigMatch(family.empty() ? "Tahoma" : family, bold));
    if (loaded->face != nullptr) {
        const char* name = FT_Get_Postscript_Name(loaded->face);
        loaded->thinStrokes = name != nullptr && std::string(name) == thinBoldName;
    }
    lib.faces.push_back(std::move(loaded));
    LoadedFace* f = lib.faces.back().get();
    return f->face != nullptr ? f : nullptr;
}

bool setSize(LoadedFace& f, int32_t em)
{
    if (em < 1 || em > 2000)
        return false;
    if (f.sizeSet == em)
        return true;
    if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(em)) != 0)
        return false;
    f.sizeSet = em;
    return true;
}

int32_t roundScaled(long units, int32_t em, int32_t unitsPerEm)
{
    return static_cast<int32_t>(std::lround(static_cast<double>(units) * em / unitsPerEm));
}

} // namespace

bool plat::fontMetrics(const AnsiString& face, int32_t emPixels, bool bold, FontMetrics& out)
{
    out = FontMetrics{};
    LoadedFace* f = findFace(face, bold);
    if (f == nullptr || emPixels < 1)
        return false;
    const int32_t upem = f->face->units_per_EM;
    if (upem <= 0)
        return false;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
    long ascent = f->face->ascender, descent = -f->face->descender;
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    out.ascent = roundScaled(ascent, emPixels, upem);
    out.descent = roundScaled(ascent + descent, emPixels, upem) - out.ascent;
    return true;
}

bool plat::renderGlyph(const AnsiString& face, int32_t emPixels, bool bold, uint8_t ch, GlyphImage& out)
{
    out = GlyphImage{};
    LoadedFace* f = findFace(face, bold);
    if (f == nullptr || !setSize(*f, emPixels))
        return false;
    const FT_UInt index = FT_Get_Char_Index(f->face, toUnicode(ch));
    if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT) != 0)
        return false;
    FT_GlyphSlot slot = f->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& bm = slot->bitmap;
    out.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int32_t>(bm.width);
    out.rows = static_cast<int32_t>(bm.rows);
    out.mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
    out.thinStrokes = f->thinStrokes;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        out.width = 0; // a format we cannot draw: keep the advance only
        out.rows = 0;
        return true;
    }
    out.coverage.assign(static_cast<size_t>(out.width) * out.rows, 0);
    for (int32_t y = 0; y < out.rows; ++y) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* dst = out.coverage.data() + static_cast<size_t>(y) * out.width;
        for (int32_t x = 0; x < out.width; ++x) {
            if (out.mono)
                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else
                dst[x] =
                    bm.num_grays == 256 ? src[x] : static_cast<uint8_t>(src[x] * 255 / std::max(1, bm.num_grays - 1));
        }
    }
    return true;
}
