// Pictures for a person to look at (written under KELVARA_OUT_DIR): the
// Sustain button off and on, a pressed transpose button, the fader at 0 and
// 0.75, a display panel, and text at 11 and bold 17 pixels. Each file is read
// back to check that it holds the picture.
#include "Pixels.h"
#include "gfx/DisplayPanel.h"
#include "gfx/PngFile.h"
#include "gfx/ScControls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

fs::path outDir()
{
    const char* env = std::getenv("KELVARA_OUT_DIR");
    fs::path dir = env != nullptr && *env != '\0' ? fs::path(env) : fs::temp_directory_path() / "kelvara-pictures";
    fs::create_directories(dir);
    return dir;
}

uint32_t big32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Reads back a file of ours (stored deflate blocks, no filters) and compares
// it with the picture.
void expectFileHolds(const fs::path& path, const Limage& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(b.size(), 33u);
    ASSERT_EQ(std::string(b.begin() + 1, b.begin() + 4), "PNG");
    ASSERT_EQ(big32(b, 16), static_cast<uint32_t>(picture.width));
    ASSERT_EQ(big32(b, 20), static_cast<uint32_t>(picture.height));
    size_t pos = 33; // after the signature and the header chunk
    std::vector<uint8_t> raw;
    while (pos + 8 <= b.size()) {
        const uint32_t length = big32(b, pos);
        const std::string type(b.begin() + static_cast<ptrdiff_t>(pos + 4),
                               b.begin() + static_cast<ptrdiff_t>(pos + 8));
        if (type == "IDAT") {
            size_t z = pos + 8 + 2; // zlib header
            bool last = false;
            while (!last) {
                last = b[z] & 1;
                const size_t n = b[z + 1] | (b[z + 2] << 8);
                raw.insert(raw.end(), b.begin() + static_cast<ptrdiff_t>(z + 5),
                           b.begin() + static_cast<ptrdiff_t>(z + 5 + n));
                z += 5 + n;
            }
        }
        pos += 12 + length;
    }
    EXPECT_EQ(pos, b.size());
    const size_t stride = static_cast<size_t>(picture.width) * 3 + 1;
    ASSERT_EQ(raw.size(), stride * picture.height);
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &raw[y * stride + 1 + x * 3];
            ASSERT_EQ(p[0] | (p[1] << 8) | (p[2] << 16), at(picture, x, y)) << x << "," << y;
        }
}

void save(const Limage& picture, const char* name)
{
    const fs::path path = outDir() / name;
    ASSERT_TRUE(savePng(picture, path.string()));
    expectFileHolds(path, picture);
}

// A window-like scene: target picture, window picture, the context on them.
class Scene {
  public:
    Scene(int32_t w, int32_t h, TColor face) : saved(controlContext)
    {
        target.create(w, h);
        target.fill(face);
        window.create(w, h);
        windowCanvas.setSurface(&window.surface());
        controlContext = ControlContext{};
        controlContext.faceColour = face;
        controlContext.targetImage = &target;
        controlContext.windowCanvas = &windowCanvas;
        controlContext.drawingEnabled = 1;
    }
    ~Scene() { controlContext = saved; }

    ControlContext saved;
    Limage target, window;
    Canvas windowCanvas;
};

} // namespace

TEST(Pictures, SustainButtonOffAndOn)
{
    for (bool on : {false, true}) {
        Scene scene(80, 50, 0x00C0C0C0);
        ScControls controls;
        bool sustain = on;
        Canvas& c = scene.target.canvas();
        c.setFontHeight(-11);
        c.setTextTransparent(true);
        c.textOut(40 - c.textWidth("Sustain") / 2, 6, "Sustain");
        controls.addButton().setupToggleButton(12, 22, 56, 19, "", &sustain);
        controls.drawAll();
        EXPECT_EQ(at(scene.window, 12 + 13, 22 + 2) == controlContext.ledColour, on);
        save(scene.target, on ? "sustain-on.png" : "sustain-off.png");
    }
}

TEST(Pictures, TransposeButtonPressed)
{
    Scene scene(230, 40, 0x00C0C0C0);
    ScControls controls;
    const char* captions[] = {"-12", "-", "0", "+", "+12"};
    for (int32_t i = 0; i < 5; ++i)
        controls.addButton().setupPushButton(10 + i * 42, 10, 40, 19, captions[i]);
    controls.drawAll();
    controls.mouseDown(10 + 4 * 42 + 5, 15);
    EXPECT_EQ(controls.buttons.at(4).pressed, 1);
    save(scene.target, "transpose-pressed.png");
}

TEST(Pictures, FaderAtZeroAndThreeQuarters)
{
    for (double v : {0.0, 0.75}) {
        Scene scene(170, 30, 0x00C0C0C0);
        ScControls controls;
        double volume = v;
        controls.addFader().setupFader(12, 6, 110, "", &volume);
        controls.drawAll();
        save(scene.target, v == 0.0 ? "fader-0.png" : "fader-075.png");
    }
}

TEST(Pictures, DisplayPanelWithTexts)
{
    Scene scene(340, 90, 0x00C0C0C0);
    DisplayPanel panel;
    paintDisplayPanel(panel, 20, 25, 302, 49, "Instrument", "Acoustic Grand Piano", 1);
    save(scene.window, "display-panel.png");
}

TEST(Pictures, Text)
{
    Limage p;
    p.create(300, 60);
    p.fill(0x00C0C0C0);
    Canvas& c = p.canvas();
    c.setTextTransparent(true);
    c.setFontHeight(-11);
    c.textOut(4, 4, "Piano Output Sustain Volume Transpose");
    c.setFontBold(true);
    c.setFontHeight(-17);
    c.textOut(4, 24, "Kelvara Virtual Piano Keyboard");
    save(p, "text-11-and-bold-17.png");
}
