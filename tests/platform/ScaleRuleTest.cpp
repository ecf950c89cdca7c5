// The pixel scale's rule (KELVARA_SCALE, else the desktop's DPI) and the copy
// that enlarges a picture's rectangle onto the screen.
#include "platform/core/Scale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace plat::core;

// The DPI is divided by 96 and the result held between 1 and 3. 144 is exactly 1.5 and stays at 1,
// while 144.1 goes to 2; 240 is 2.5 and stays at 2, while 241 goes to 3. 960 would be 10 and is
// cut to 3, and zero or negative values give 1.
TEST(ScaleRule, NearestWholeNumberOfTheDpiHalvesRoundingDown)
{
    const struct {
        double dpi;
        int32_t scale;
    } cases[] = {
        {96, 1},  {120, 1}, {143.9, 1}, {144, 1}, {144.1, 2}, {168, 2}, {192, 2}, {240, 2},
        {241, 3}, {288, 3}, {384, 3},   {960, 3}, {72, 1},    {1, 1},   {0, 1},   {-192, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleForDpi(c.dpi), c.scale) << c.dpi << " dpi";
}

TEST(ScaleRule, SettingIsExactlyOneTwoOrThree)
{
    const struct {
        const char* text;
        int32_t scale; // 0: not a valid setting
    } cases[] = {
        {"1", 1}, {"2", 2},   {"3", 3},  {" 2 ", 2}, {"0", 0},  {"4", 0},   {"22", 0},    {"2x", 0},
        {"", 0},  {"1.5", 0}, {"-2", 0}, {"two", 0}, {"+2", 0}, {"2.0", 0}, {nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::optional<int32_t> s = parseScaleSetting(c.text);
        // A rejected text yields an empty optional, which is turned into the table's 0 so that
        // both kinds of row share one comparison.
        EXPECT_EQ(s.value_or(0), c.scale) << (c.text ? c.text : "(unset)");
    }
}

TEST(ScaleRule, XftDpiTextIsAPositiveNumber)
{
    EXPECT_EQ(dpiFromText("192"), std::optional<double>(192));
    EXPECT_EQ(dpiFromText("144.0"), std::optional<double>(144));
    EXPECT_EQ(dpiFromText("120 "), std::optional<double>(120));
    // Common number parsers accept "nan" and "inf", and read "96dpi" as 96, so a successful parse
    // alone is not enough for a DPI.
    for (const char* bad : {"", "abc", "0", "-96", "96dpi", "nan", "inf"})
        EXPECT_FALSE(dpiFromText(bad).has_value()) << bad;
    EXPECT_FALSE(dpiFromText(nullptr).has_value());
}

// What chooseScale wrote on the error stream, and how often it asked the desktop.
struct Choice {
    int32_t scale = 0;
    int asked = 0;
    std::string errors;
};

// Runs chooseScale with a temporary file as its error stream and a callback that counts its calls,
// so a test can check the result, the message and whether the desktop was asked.
Choice choose(const char* setting, double desktopDpi)
{
    Choice c;
    std::FILE* err = std::tmpfile();
    c.scale = chooseScale(
        setting,
        [&] {
            ++c.asked;
            return desktopDpi;
        },
        err);
    // C requires a repositioning call between writing and reading the same stream; this one also
    // goes back to the start of the message.
    std::rewind(err);
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf, err);
    // fread adds no terminating zero, so the length is passed along. The buffer is well above the
    // 120 characters allowed below, so an overlong message still shows as too long.
    c.errors.assign(buf, n);
    std::fclose(err);
    return c;
}

TEST(ScaleRule, AValidSettingWinsWithoutAskingTheDesktop)
{
    const Choice c = choose("3", 96);
    EXPECT_EQ(c.scale, 3);
    EXPECT_EQ(c.asked, 0);
    EXPECT_EQ(c.errors, "");
    // The desktop's 288 DPI alone would give 3, so a result of 1 can only come from the setting.
    EXPECT_EQ(choose("1", 288).scale, 1);
}

TEST(ScaleRule, UnsetOrEmptySettingTakesTheDesktopsQuietly)
{
    // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
    // the loop's list without a single type.
    for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
        const Choice c = choose(setting, 192);
        EXPECT_EQ(c.scale, 2);
        EXPECT_EQ(c.asked, 1);
        EXPECT_EQ(c.errors, "");
    }
}

TEST(ScaleRule, ABadSettingIsNamedInOneLineAndTheDesktopDecides)
{
    const Choice c = choose("5", 192);
    EXPECT_EQ(c.scale, 2);
    EXPECT_EQ(c.asked, 1);
    EXPECT_NE(c.errors.find("KELVARA_SCALE=\"5\""), std::string::npos) << c.errors;
    // Needed before the next check: with an empty string, size() - 1 wraps round to npos, which is
    // also what find returns, and the comparison would pass.
    ASSERT_FALSE(c.errors.empty());
    // The first line break must also be the last character, which proves there is exactly one line
    // and that it is ended.
    EXPECT_EQ(c.errors.find('\n'), c.errors.size() - 1) << c.errors;

    // A value with line breaks and of any length still gives one short line.
    std::string longValue(500, 'x');
    longValue.replace(0, 4, "2\n3\r");
    const Choice d = choose(longValue.c_str(), 96);
    EXPECT_EQ(d.scale, 1);
    EXPECT_EQ(d.errors.find('\n'), d.errors.size() - 1) << d.errors;
    EXPECT_LT(d.errors.size(), 120u);
}

// ============================================================== enlarge

// A 3 x 2 picture whose every pixel has its own colour.
struct SmallPicture {
    // Must be declared before surface, which takes its data pointer; members are initialised in
    // the order of declaration.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(2 * surfacePitch(3), 0);
    PixelSurface surface{bytes.data(), 3, 2, surfacePitch(3)};
    SmallPicture()
    {
        // Pixel (2, 1) gets the bytes 51, 52, 53. No byte is 0 or 0xEE, so picture bytes can't be
        // mistaken for the fill of either screen below.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    surface.row(y)[x * 3 + c] = static_cast<uint8_t>(10 * (y * 3 + x) + c + 1);
    }
};

TEST(Enlarge, EveryPixelBecomesABlockInThreeAndFourByteScreens)
{
    SmallPicture pic;
    for (int32_t bpp : {3, 4})
        for (int32_t s : {1, 2, 3}) {
            // Four spare bytes end each row, so a copy that confuses the pitch with the row's
            // width shows up as shifted pixels or overwritten padding.
            const int32_t w = 3 * s, h = 2 * s, pitch = w * bpp + 4;
            std::vector<uint8_t> screen(static_cast<size_t>(pitch) * h, 0xEE);
            enlarge(pic.surface, {0, 0, 3, 2}, s, {screen.data(), w, h, pitch, bpp});
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* to = &screen[static_cast<size_t>(y) * pitch + x * bpp];
                    // Whole-number division maps a block back to its source pixel: at scale 3,
                    // screen columns 3 to 5 all read picture column 1.
                    const uint8_t* from = pic.surface.row(y / s) + (x / s) * 3;
                    EXPECT_EQ(std::vector<uint8_t>(to, to + 3), std::vector<uint8_t>(from, from + 3))
                        << "scale " << s << ", " << bpp << " bytes, at " << x << "," << y;
                    if (bpp == 4) {
                        EXPECT_EQ(to[3], 0xFF);
                    }
                }
            // The row padding beyond the window is not written.
            EXPECT_EQ(screen[static_cast<size_t>(w) * bpp], 0xEE);
        }
}

TEST(Enlarge, OnlyTheRectangleIsWrittenAndAShortScreenIsNotOverrun)
{
    SmallPicture pic;
    const int32_t s = 2, bpp = 3;
    // Room for the picture's first row of blocks only, and a byte past the
    // end that must stay untouched.
    const int32_t w = 6, h = 3, pitch = w * bpp;
    std::vector<uint8_t> screen(static_cast<size_t>(pitch) * h + 1, 0);
    // The rectangle covers only column 1 and reaches below the two-row picture. At scale 2 the
    // second picture row needs screen rows 2 and 3, but the screen ends after row 2, and that row
    // is expected to stay empty.
    enlarge(pic.surface, {1, 0, 2, 5}, s, {screen.data(), w, h, pitch, bpp});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = screen[static_cast<size_t>(y) * pitch + x * bpp];
            // True for screen columns 2 and 3 in rows 0 and 1, where the first byte of picture
            // pixel (1, 0), 11, is expected.
            const bool inBlock = x / s == 1 && y / s == 0;
            EXPECT_EQ(v, inBlock ? pic.surface.row(0)[3] : 0) << x << "," << y;
        }
    EXPECT_EQ(screen.back(), 0);
}

} // namespace
