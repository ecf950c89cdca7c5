#pragma once
// The pixel scale: every window picture is drawn at 1x and shown on the
// screen with each of its pixels as an s x s block (s = 1, 2 or 3), so that
// the program is the same size as everything else on a high-resolution
// desktop and stays as crisp as at 1x.
//
//   rule             how s is chosen: KELVARA_SCALE, else the desktop's DPI
//   screen pixels    the memory a backend presents from, and the one copy
//                    that enlarges a picture's rectangle into it
//
// The core (Core.h) holds the scale in use; the present pass and the mouse
// events are the only places that apply it.
#include "platform/PixelSurface.h"
#include "platform/Types.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace plat::core {

// ============================================================== rule

constexpr int32_t minScale = 1;
constexpr int32_t maxScale = 3;
// The DPI a desktop at 100 % has.
constexpr int32_t baseDpi = 96;

// The whole number nearest to dpi / 96, a half rounded down (150 % is 1,
// 250 % is 2), at least 1 and at most 3. Toolkits that scale by whole
// numbers round this way, so that a desktop at 150 % does not get a
// program twice the size of its other windows.
int32_t scaleForDpi(double dpi);
// A DPI given as text (the X resource Xft.dpi may be "144" or "144.0");
// nothing when it is no positive number.
std::optional<double> dpiFromText(const char* text);

// A value of KELVARA_SCALE: exactly "1", "2" or "3" (spaces around allowed).
std::optional<int32_t> parseScaleSetting(const char* text);

// The scale to use: the setting when it is set (not null, not empty) and
// valid; otherwise the desktop's, whose DPI askDesktopDpi gives (it is asked
// only then). A bad setting is named in one line on errors.
int32_t chooseScale(const char* setting, const std::function<double()>& askDesktopDpi, std::FILE* errors);

// ============================================================== screen pixels

// Where a window's pixels go on the screen: s times its picture's size, in
// the backend's memory. Three bytes per pixel (blue, green, red) or four
// (blue, green, red, unused; the 32-bit layout of X and Windows surfaces).
struct ScreenPixels {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t bytesPerPixel = 3;
};

// Copies rectangle r of the picture (clipped to it) into screen, each pixel
// as a scale x scale block at (x * scale, y * scale). Parts of a block that
// fall outside screen are left out. When screen is the picture's own memory
// at 1x nothing needs copying.
void enlarge(const PixelSurface& picture, const TRect& r, int32_t scale, const ScreenPixels& screen);

// A rectangle of the picture as it lies on the screen.
inline TRect scaled(const TRect& r, int32_t s)
{
    return {r.Left * s, r.Top * s, r.Right * s, r.Bottom * s};
}

} // namespace plat::core
