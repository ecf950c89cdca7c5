// The controls' pictures, asserted as tables of places and colours taken
// from their painters' rules: the Sustain button off and on, a pressed
// transpose button beside plain ones, the fader at 0 and 0.75, a display
// panel, and text at 11 and bold 17 pixels. Each picture is also written
// under KELVARA_OUT_DIR for a person to look at, and read back from the file.
#include "gfx/DisplayPanel.h"
#include "gfx/PngFile.h"
#include "gfx/ScControls.h"
#include "support/Pixels.h"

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

struct Probe {
    const char* what;
    int32_t x, y;
    TColor colour; // 0x00BBGGRR
};

constexpr TColor grey(int32_t v)
{
    return v | (v << 8) | (v << 16);
}

void expectProbes(const Limage& picture, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes)
        EXPECT_EQ(at(picture, p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

// A window-like scene: target picture, window picture, the context on them.
class Scene {
  public:
    Scene(int32_t w, int32_t h, TColor face)
    {
        target.create(w, h);
        target.fill(face);
        window.create(w, h);
        windowCanvas.setSurface(&window.surface());
        controlContext().faceColour = face;
        controlContext().targetImage = &target;
        controlContext().windowCanvas = &windowCanvas;
        controlContext().drawingEnabled = 1;
    }

    // Current while the scene lives: it starts from the defaults.
    SharedControlState controlState;
    Limage target, window;
    Canvas windowCanvas;
};

} // namespace

// Face 192: the border face x 0.58 = 111; base = face x 0.85 = 163, its
// highlight x 1.15 = 187 and shadow x 0.9 = 146; the lamp's span for a
// 56-pixel face is columns 13 to 42, rows 2 and 3.
TEST(Pictures, SustainButtonOffAndOn)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        Scene scene(80, 50, 0x00C0C0C0);
        ScControls controls;
        bool sustain = on;
        Canvas& c = scene.target.canvas();
        c.setFontHeight(-11);
        c.setTextTransparent(true);
        c.textOut(40 - c.textWidth("Sustain") / 2, 6, "Sustain");
        controls.addButton().setupToggleButton(12, 22, 56, 19, "", &sustain);
        controls.drawAll();
        const TColor lamp = on ? 0x0000FFFF : grey(114); // the context's lamp colour, or base x 0.7
        expectProbes(scene.window, {
                                       {"border, top left", 12, 22, grey(111)},
                                       {"border, bottom right", 67, 40, grey(111)},
                                       {"right of the border, copied with the button", 68, 30, grey(192)},
                                       {"highlight row", 15, 23, grey(187)},
                                       {"plate, first row", 15, 24, grey(151)},
                                       {"lamp, first column", 25, 24, lamp},
                                       {"lamp, last column", 54, 25, lamp},
                                       {"lamp's shadow above it", 25, 23, grey(146)},
                                       {"lamp's light under it", 25, 26, grey(187)},
                                       {"left of the lamp, shadow", 24, 24, grey(146)},
                                   });
        expectProbes(scene.target, {{"\"Sustain\": S top", 24, 9, 0}, {"left of the S", 22, 10, grey(192)}});
        save(scene.target, on ? "sustain-on.png" : "sustain-off.png");
    }
}

// The pressed button shows its face a row lower, its top border kept, a
// darker line (x 224/255) under the top and one (x 216/255) inside the left
// edge; the bottom two rows keep the face as it was.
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
    expectProbes(scene.window, {
                                   {"pressed: top border kept", 190, 10, grey(111)},
                                   {"pressed: border a row lower", 190, 11, grey(111)},
                                   {"pressed: highlight, darkened", 190, 12, grey(164)},
                                   {"pressed: left border, darkened", 178, 12, grey(97)},
                                   {"pressed: plate inside the left edge", 179, 13, grey(127)},
                                   {"pressed: plate, first row", 190, 13, grey(151)},
                                   {"pressed: plate, last row shown", 190, 27, grey(174)},
                                   {"pressed: bottom border kept", 190, 28, grey(111)},
                                   {"plain: highlight row", 150, 11, grey(187)},
                                   {"plain: plate, first row", 150, 12, grey(151)},
                                   {"plain: bottom border", 150, 28, grey(111)},
                                   {"between the buttons, never copied", 177, 20, 0},
                               });
    save(scene.target, "transpose-pressed.png");
}

// Face 192: base x 0.82 = 157, highlight x 1.17 = 183, shadow x 0.88 = 138,
// border face x 0.6 = 115; the knob's centre at Left + 18 + 110 v, its level
// marks in face x 0.3 at 0 and in the lamp colour above.
TEST(Pictures, FaderAtZeroAndThreeQuarters)
{
    for (double v : {0.0, 0.75}) {
        SCOPED_TRACE(v);
        Scene scene(170, 30, 0x00C0C0C0);
        ScControls controls;
        double volume = v;
        controls.addFader().setupFader(12, 6, 110, "", &volume);
        controls.drawAll();
        const int32_t n = v == 0.0 ? 30 : 112;
        const TColor marks = v == 0.0 ? grey(57) : 0x0000FFFF;
        expectProbes(scene.target, {
                                       {"shadow line above", 11, 5, grey(138)},
                                       {"highlight line below", 12, 24, grey(183)},
                                       {"below the highlight", 12, 25, grey(192)},
                                       {"border", 12, 6, grey(115)},
                                       {"border, right", 158, 14, grey(115)},
                                       {"groove", 140, 12, n > 140 - 18 ? grey(157) : grey(168)},
                                       {"groove's dark line", 140, 15, n > 140 - 18 ? grey(157) : grey(134)},
                                       {"knob, highlight top", n - 17, 7, grey(183)},
                                       {"knob, highlight left", n - 17, 20, grey(183)},
                                       {"knob, top row", n, 8, grey(146)},
                                       {"knob, shadow right", n + 17, 20, grey(138)},
                                       {"left of the knob", n - 18, 20, n == 30 ? grey(115) : grey(157)},
                                       {"first level mark", n - 8, 17, marks},
                                       {"first level mark, second column", n - 7, 17, marks},
                                       {"above the first mark", n - 8, 16, grey(160)},
                                       {"last level mark, top", n + 8, 12, marks},
                                       {"last level mark, bottom", n + 8, 17, marks},
                                   });
        save(scene.target, v == 0.0 ? "fader-0.png" : "fader-075.png");
    }
}

// The panel at (20, 25), 302 x 49, face 192, accent RGB (232, 128, 24): a
// sunken frame (face x 0.8 and x 1.15), the plate from accent x 1.2 down to
// the accent, and the texts in accent x 0.35 from (27, 32) and (27, 44).
TEST(Pictures, DisplayPanelWithTexts)
{
    Scene scene(340, 90, 0x00C0C0C0);
    DisplayPanel panel;
    paintDisplayPanel(panel, 20, 25, 302, 49, "Instrument", "Acoustic Grand Piano", 1);
    const TColor ink = 0x00082C51; // RGB (81, 44, 8)
    expectProbes(scene.window, {
                                   {"frame, dark top", 321, 25, grey(153)},
                                   {"frame, dark left", 20, 73, grey(153)},
                                   {"frame, light right", 322, 26, grey(220)},
                                   {"frame, light bottom", 21, 74, grey(220)},
                                   {"inside the frame", 21, 26, grey(178)},
                                   {"inside the frame, bottom right", 321, 73, grey(178)},
                                   {"plate, top row", 22, 27, 0x001C99FF},
                                   {"plate, top row right", 319, 27, 0x001C99FF},
                                   {"plate, bottom row", 22, 71, 0x001880E8},
                                   {"label: I serif", 27, 35, ink},
                                   {"label: I stem", 28, 38, ink},
                                   {"label: I foot", 29, 42, ink},
                                   {"beside the I", 27, 38, 0x001B92F9},
                                   {"main text: A apex", 32, 50, ink},
                                   {"main text: A left leg", 29, 59, ink},
                                   {"main text: A foot", 28, 61, ink},
                                   {"above the panel, copied with it", 25, 10, grey(192)},
                                   {"left of the panel, not copied", 10, 50, 0},
                               });
    save(scene.window, "display-panel.png");
}

// The P of 11-pixel text at (4, 4) and the K of bold 17-pixel text at
// (4, 24): one-pixel stems for the small size, a two-pixel stem for bold.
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
    expectProbes(p, {
                        {"P stem top", 4, 7, 0},
                        {"P stem bottom", 4, 14, 0},
                        {"P bowl", 8, 9, 0},
                        {"under the P", 4, 15, grey(192)},
                        {"left of the P", 3, 10, grey(192)},
                        {"K stem top", 5, 28, 0},
                        {"K stem bottom", 5, 40, 0},
                        {"K stem, second column", 6, 34, 0},
                        {"above the K", 5, 27, grey(192)},
                        {"under the K", 5, 41, grey(192)},
                        {"left of the K", 4, 34, grey(192)},
                    });
    save(p, "text-11-and-bold-17.png");
}
