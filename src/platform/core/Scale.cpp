// The pixel scale (see Scale.h): the rule that chooses it and the copy that
// enlarges a picture onto the screen.
#include "platform/core/Scale.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// ============================================================== rule

int32_t plat::core::scaleForDpi(double dpi)
{
    if (!(dpi > 0) || !std::isfinite(dpi))
        return minScale;
    // ceil(x - 0.5) is the nearest whole number with a half going down;
    // 144 / 96 and 240 / 96 are exact in binary, so 150 % and 250 % are halves.
    const double s = std::ceil(dpi / baseDpi - 0.5);
    return static_cast<int32_t>(std::clamp(s, static_cast<double>(minScale), static_cast<double>(maxScale)));
}

std::optional<double> plat::core::dpiFromText(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return v;
}

std::optional<int32_t> plat::core::parseScaleSetting(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text < '1' || *text > '3')
        return std::nullopt;
    const int32_t s = *text - '0';
    ++text;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text != '\0')
        return std::nullopt;
    return s;
}

int32_t plat::core::chooseScale(const char* setting, const std::function<double()>& askDesktopDpi, std::FILE* errors)
{
    if (setting != nullptr && *setting != '\0') {
        if (std::optional<int32_t> s = parseScaleSetting(setting))
            return *s;
        if (errors != nullptr) {
            // One line whatever the value holds.
            std::string shown(setting, strnlen(setting, 40));
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    c = '?';
            std::fprintf(errors, "kelvara-piano: KELVARA_SCALE=\"%s\" ignored (the scale is 1, 2 or 3)\n",
                         shown.c_str());
        }
    }
    return scaleForDpi(askDesktopDpi ? askDesktopDpi() : baseDpi);
}

// ============================================================== screen pixels

namespace {

template <int BytesPerPixel, int Scale>
void enlargeRows(const PixelSurface& picture, const TRect& r, const plat::core::ScreenPixels& screen)
{
    const int32_t w = r.Right - r.Left;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const uint8_t* from = picture.row(y) + static_cast<size_t>(r.Left) * 3;
        uint8_t* first = screen.bits + static_cast<size_t>(y) * Scale * screen.pitch +
                         static_cast<size_t>(r.Left) * Scale * BytesPerPixel;
        uint8_t* to = first;
        for (int32_t x = 0; x < w; ++x, from += 3) {
            for (int k = 0; k < Scale; ++k, to += BytesPerPixel) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                if constexpr (BytesPerPixel == 4)
                    to[3] = 0xFF;
            }
        }
        // The block's other rows are copies of its first.
        const size_t bytes = static_cast<size_t>(w) * Scale * BytesPerPixel;
        for (int k = 1; k < Scale; ++k)
            std::memcpy(first + static_cast<size_t>(k) * screen.pitch, first, bytes);
    }
}

template <int BytesPerPixel>
void enlargeBy(const PixelSurface& picture, const TRect& r, int32_t scale, const plat::core::ScreenPixels& screen)
{
    switch (scale) {
    case 1:
        enlargeRows<BytesPerPixel, 1>(picture, r, screen);
        break;
    case 2:
        enlargeRows<BytesPerPixel, 2>(picture, r, screen);
        break;
    default:
        enlargeRows<BytesPerPixel, 3>(picture, r, screen);
        break;
    }
}

} // namespace

void plat::core::enlarge(const PixelSurface& picture, const TRect& r, int32_t scale, const ScreenPixels& screen)
{
    if (picture.isEmpty() || screen.bits == nullptr || scale < minScale || scale > maxScale)
        return;
    if (screen.bits == picture.bits && scale == 1)
        return;
    // Whole blocks only: a block cut by the screen's edge is left out, which
    // happens only while the screen memory has not yet grown to a new size.
    TRect c{std::max(r.Left, 0), std::max(r.Top, 0), std::min({r.Right, picture.width, screen.width / scale}),
            std::min({r.Bottom, picture.height, screen.height / scale})};
    if (c.Left >= c.Right || c.Top >= c.Bottom)
        return;
    if (screen.bytesPerPixel == 4)
        enlargeBy<4>(picture, c, scale, screen);
    else
        enlargeBy<3>(picture, c, scale, screen);
}
