// Painting the keyboard: the key pictures, what a drawing pass repaints and
// copies to its target, and the colours of up and pressed keys.
#include "keyboard/PianoKeyboard.h"

#include "gfx/PngFile.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace {

constexpr TColor background = 0x3C4B5A;
constexpr TColor sentinel = 0x00FF00;

// A window-sized picture standing for the window, logging what is drawn on it.
struct Window : DirtySink {
    Limage picture;
    Canvas canvas;
    std::vector<TRect> dirty;

    Window() : canvas(nullptr, this)
    {
        picture.create(980, 290);
        picture.fill(sentinel);
        canvas.setSurface(&picture.surface());
    }
    void markDirty(const TRect& r) override { dirty.push_back(r); }
};

constexpr int32_t originX = 38, originY = 140;

class KeyboardDrawing : public testing::Test {
  protected:
    PianoKeyboard kb;
    Window window;

    void SetUp() override
    {
        kb.build(6, 20, background, false);
        kb.draw(&window.canvas, true, originX, originY);
        window.dirty.clear();
    }

    void drawChanges() { kb.draw(&window.canvas, false, originX, originY); }

    std::set<int32_t> repainted() const
    {
        std::set<int32_t> keys;
        for (int32_t i = 0; i < kb.getKeyCount(); ++i)
            if (kb.redrawn[i])
                keys.insert(i);
        return keys;
    }

    // Where a repainted key lands on the window, Right and Bottom one past:
    // the key with the gap column on its right; a white key also takes the
    // gap on its left and reaches to the picture's last row.
    TRect windowRegion(int32_t key) const
    {
        TRect r = kb.keyRect(key);
        if (PianoKeyboard::isWhiteKey(key)) {
            r.Left -= 1;
            r.Bottom = kb.imageHeight() - 1;
        }
        return {r.Left + originX, r.Top + originY, r.Right + 1 + originX, r.Bottom + 1 + originY};
    }

    TColor keyboardPixel(int32_t x, int32_t y) const { return at(kb.keyboardImage, x, y); }
};

TEST_F(KeyboardDrawing, AKeyChangeRepaintsItsNeighbourhoodAndCopiesOnlyThat)
{
    struct Case {
        const char* what;
        int32_t key;
        std::set<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"C: the white key right of it carries an edge that may change", 12, {12, 13, 14, 15}},
        {"C sharp: its shadow on D goes, C stays", 13, {13, 14, 15}},
        {"lowest key", 0, {0, 1, 2, 3}},
        {"highest key: nothing lies to its right", 72, {72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool down : {true, false}) {
            window.dirty.clear();
            if (down)
                kb.setKeyDown(c.key);
            else
                kb.setKeyUp(c.key);
            drawChanges();
            EXPECT_EQ(repainted(), c.expected);
            std::vector<TRect> expectedRegions;
            for (int32_t key : c.expected)
                expectedRegions.push_back(windowRegion(key));
            EXPECT_EQ(window.dirty, expectedRegions);
        }
    }
}

TEST_F(KeyboardDrawing, APassWithoutChangeCopiesNothingAndForceCopiesEveryKey)
{
    Limage before;
    before.assign(window.picture);
    drawChanges();
    EXPECT_TRUE(repainted().empty());
    EXPECT_TRUE(window.dirty.empty());
    EXPECT_TRUE(samePixels(before, window.picture));

    kb.draw(&window.canvas, true, originX, originY);
    EXPECT_EQ(repainted().size(), 73u);
    EXPECT_EQ(window.dirty.size(), 73u);
    EXPECT_TRUE(samePixels(before, window.picture)); // nothing changed, so the same picture
}

// Repainting only what changed must leave the window as a full repaint would.
TEST_F(KeyboardDrawing, IncrementalPassesMatchAFullRepaint)
{
    uint32_t seed = 12345;
    auto nextKey = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 16) % 73);
    };
    for (int32_t step = 0; step < 80; ++step) {
        const int32_t key = nextKey();
        if (kb.isKeyDown(key))
            kb.setKeyUp(key);
        else
            kb.setKeyDown(key);
        drawChanges();

        PianoKeyboard fresh;
        fresh.build(6, 20, background, false);
        for (int32_t i = 0; i < 73; ++i)
            if (kb.isKeyDown(i))
                fresh.setKeyDown(i);
        Window reference;
        fresh.draw(&reference.canvas, true, originX, originY);
        ASSERT_TRUE(samePixels(window.picture, reference.picture)) << "after step " << step << ", key " << key;
    }
}

// Small scales give keys of a few pixels or none; every key is still drawn
// within the keyboard picture's place on the window.
TEST(KeyboardDrawingSmall, TinyScalesDrawOnlyWithinThePicture)
{
    for (int32_t scale = 0; scale <= 4; ++scale) {
        SCOPED_TRACE(scale);
        PianoKeyboard kb;
        kb.build(6, scale, background, false);
        for (int32_t key = 0; key < kb.getKeyCount(); key += 2)
            kb.setKeyDown(key);
        Window window;
        kb.draw(&window.canvas, true, originX, originY);
        ASSERT_GT(kb.imageWidth(), 0);
        const TRect area{originX, originY, originX + kb.imageWidth(), originY + kb.imageHeight()};
        for (const TRect& r : window.dirty) {
            EXPECT_GE(r.Left, area.Left);
            EXPECT_GE(r.Top, area.Top);
            EXPECT_LE(r.Right, area.Right);
            EXPECT_LE(r.Bottom, area.Bottom);
        }
    }
}

TEST_F(KeyboardDrawing, BlackKeyPicturesUpAndPressed)
{
    const int32_t u = 79; // 0.9 of the key's height: where the tip starts
    struct Case {
        const char* what;
        int32_t x, y;
        TColor up, pressed;
    };
    for (const Case& c : {
             Case{"body", 6, 40, 0x404040, 0x333333},
             Case{"tip", 6, u + 3, 0x2C2C2C, 0x212121},
             Case{"left side column, top", 1, 0, 0x505050, 0x232323},
             Case{"left side column, at the tip", 1, u, 0x909090, 0x404040},
             Case{"right side column, top", 11, 0, 0x303030, 0x151515},
             Case{"right side column, at the tip", 11, u, 0x585858, 0x272727},
             Case{"tip edge", 6, u, 0x202020, 0x191919},
             Case{"inner right column", 10, 40, 0x202020, 0x191919},
             Case{"inner left column", 2, 40, 0x2C2C2C, 0x222222},
             Case{"corner above the tip edge", 3, u - 1, 0x343434, 0x292929},
             Case{"corner below the tip edge", 3, u + 1, 0x262626, 0x1E1E1E},
             Case{"first shaded row (times #FFFFFF)", 6, 85, 0x2C2C2C, 0x212121},
             Case{"second shaded row (times #E4E4E4)", 6, 86, 0x272727, 0x1D1D1D},
             Case{"last row (times #CACACA)", 6, 87, 0x222222, 0x1A1A1A},
             Case{"outline", 0, 40, 0x000000, 0x000000},
             Case{"outline", 12, 87, 0x000000, 0x000000},
         }) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << c.x << "," << c.y);
        EXPECT_EQ(at(kb.blackKeyImage, c.x, c.y), c.up);
        EXPECT_EQ(at(kb.blackKeyDownImage, c.x, c.y), c.pressed);
    }
}

TEST_F(KeyboardDrawing, WhiteKeyAndShadowPictures)
{
    const Limage& white = kb.whiteKeyImage;
    EXPECT_EQ(at(white, 0, 60), 0xFFFFFF);
    EXPECT_EQ(at(white, 10, 60), 0xF4F4F4);
    EXPECT_EQ(at(white, 19, 60), 0xE7E7E7);
    EXPECT_EQ(at(white, 0, 132), background); // rounded corners
    EXPECT_EQ(at(white, 19, 132), background);
    EXPECT_EQ(at(white, 1, 132), 0xF4F4F4);

    const Limage& shadow = kb.keyShadowImage;
    ASSERT_EQ(shadow.width, 4);
    ASSERT_EQ(shadow.height, 88);
    struct Case {
        int32_t x, y;
        TColor colour;
    };
    for (const Case& c : {Case{0, 10, 0x858585}, Case{3, 0, 0xFFFFFF}, Case{3, 80, 0x858585}, Case{2, 0, 0xA3A3A3},
                          Case{2, 20, 0x858585}, Case{0, 85, 0xC2C2C2}, Case{2, 84, 0xC2C2C2}, Case{3, 87, 0xFFFFFF},
                          Case{2, 87, 0xFFFFFF}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(at(shadow, c.x, c.y), c.colour);
    }

    // Dim: each channel c becomes 255 - trunc(229/255 * (255 - c)).
    ASSERT_EQ(kb.keyShadowDimImage.width, 4);
    for (int32_t y = 0; y < shadow.height; ++y)
        for (int32_t x = 0; x < shadow.width; ++x) {
            const int32_t c = at(shadow, x, y) & 0xFF;
            const int32_t d = 255 - 229 * (255 - c) / 255;
            ASSERT_EQ(at(kb.keyShadowDimImage, x, y), d * 0x010101) << x << "," << y;
        }
    EXPECT_EQ(at(kb.keyShadowDimImage, 0, 10), 0x929292);
}

TEST_F(KeyboardDrawing, FeltAndTheRowsBelowTheKeys)
{
    for (int32_t x : {0, 10, 20, 500, 903}) {
        EXPECT_EQ(keyboardPixel(x, 0), 0x100559) << x; // #590510
        EXPECT_EQ(keyboardPixel(x, 1), 0x180880) << x; // #800818
    }
    EXPECT_EQ(keyboardPixel(10, 2), 0x180880);
    EXPECT_EQ(keyboardPixel(10, 132), 0xF4F4F4);
    EXPECT_EQ(keyboardPixel(10, 133), background);
    EXPECT_EQ(keyboardPixel(10, 134), background);
    EXPECT_EQ(keyboardPixel(21, 100), 0x000000); // the gap between two white keys
}

TEST_F(KeyboardDrawing, APressedWhiteKeySinksTwoRowsWithADarkLeftEdge)
{
    // C (key 12) at x = 148.
    EXPECT_EQ(keyboardPixel(155, 120), 0xF4F4F4);
    EXPECT_EQ(keyboardPixel(148, 120), 0xFFFFFF);
    kb.setKeyDown(12);
    drawChanges();
    EXPECT_EQ(keyboardPixel(155, 120), 0xECECEC);
    EXPECT_EQ(keyboardPixel(155, 134), 0xECECEC); // the key's last row, two rows lower
    EXPECT_EQ(keyboardPixel(148, 134), 0x3A4857); // the rounded corner: the background times 247/255
    for (int32_t y : {3, 60, 120, 132})
        EXPECT_EQ(keyboardPixel(148, y), 0x7B7B7B) << y;
    // Beside the edge a gradient from the key colour at row 0 to the edge
    // colour at row 136 (three rows past the picture).
    EXPECT_EQ(keyboardPixel(149, 3), 0xE9E9E9);
    EXPECT_EQ(keyboardPixel(149, 120), 0x888888);
    EXPECT_EQ(keyboardPixel(155, 2), 0x180880);  // felt over the sunken key
    EXPECT_EQ(keyboardPixel(163, 90), 0x000000); // two rows of gap under C sharp
    EXPECT_EQ(keyboardPixel(163, 91), 0x000000);
    EXPECT_EQ(keyboardPixel(163, 92), 0xECECEC);
}

TEST_F(KeyboardDrawing, TheRightOfTwoPressedWhiteKeysHasNoDarkEdge)
{
    // D (key 14) at x = 169.
    kb.setKeyDown(14);
    drawChanges();
    EXPECT_EQ(keyboardPixel(169, 120), 0x7B7B7B);
    kb.setKeyDown(12);
    drawChanges();
    EXPECT_EQ(keyboardPixel(169, 120), 0xF7F7F7); // the key's own bright left column, pressed
    EXPECT_EQ(keyboardPixel(148, 120), 0x7B7B7B); // C still steps down from B

    // E next to F: no black key between them.
    kb.setKeyDown(17);
    drawChanges();
    EXPECT_EQ(keyboardPixel(kb.keyRect(17).Left, 120), 0x7B7B7B);
    kb.setKeyDown(16);
    drawChanges();
    EXPECT_EQ(keyboardPixel(kb.keyRect(17).Left, 120), 0xF7F7F7);
}

TEST_F(KeyboardDrawing, BlackKeyShadowFallsOnTheWhiteKeyToItsRight)
{
    // C sharp (key 13) ends at column 173; its shadow's third column lands on
    // D at 174, here over the face #F4F4F4.
    EXPECT_EQ(keyboardPixel(174, 33), 0x7F7F7F);
    EXPECT_EQ(keyboardPixel(176, 33), 0xF4F4F4);

    kb.setKeyDown(13); // a pressed black key casts none
    drawChanges();
    EXPECT_EQ(keyboardPixel(174, 33), 0xF4F4F4);
    EXPECT_EQ(keyboardPixel(167, 3), 0x000000); // the pressed key shows a gap above it
    EXPECT_EQ(keyboardPixel(167, 4), 0x333333);
    EXPECT_EQ(keyboardPixel(167, 88), 0x000000);
    EXPECT_EQ(keyboardPixel(167, 89), 0x000000);

    kb.setKeyUp(13);
    kb.setKeyDown(14); // the pressed white key gets the dim shadow, two lower and right
    drawChanges();
    EXPECT_EQ(keyboardPixel(167, 4), 0x404040);
    EXPECT_EQ(keyboardPixel(174, 35), 0x878787); // #929292 times #ECECEC
}

// The whole keyboard idle and with a chord held, drawn at (8, 8) into a
// larger picture, probed at every pressed key, its neighbours, the felt and
// the background around; both pictures are written for a person to look at.
TEST_F(KeyboardDrawing, PicturesOfTheWholeKeyboard)
{
    const char* env = std::getenv("KELVARA_OUT_DIR");
    const std::filesystem::path outDir = env != nullptr && *env != '\0'
                                             ? std::filesystem::path(env)
                                             : std::filesystem::temp_directory_path() / "kelvara-pictures";
    std::filesystem::create_directories(outDir);

    struct Probe {
        const char* what;
        int32_t x, y; // in the keyboard's own coordinates
        TColor idle, chord;
    };
    // C, E and G (keys 36, 40, 43), C sharp (25), E and F side by side
    // (52, 53). White keys are 21 pixels apart from x 1; an octave is 147.
    const Probe probes[] = {
        {"felt, first row", 500, 0, 0x100559, 0x100559},
        {"felt, second row", 500, 1, 0x180880, 0x180880},
        {"C (36)", 448, 120, 0xF4F4F4, 0xECECEC},
        {"C (36), dark left edge", 442, 120, 0xFFFFFF, 0x7B7B7B},
        {"D (38), up between two held keys", 469, 120, 0xF4F4F4, 0xF4F4F4},
        {"E (40)", 490, 120, 0xF4F4F4, 0xECECEC},
        {"G (43)", 532, 120, 0xF4F4F4, 0xECECEC},
        {"A (45), up", 553, 120, 0xF4F4F4, 0xF4F4F4},
        {"E (52)", 637, 120, 0xF4F4F4, 0xECECEC},
        {"E (52), dark left edge", 631, 120, 0xFFFFFF, 0x7B7B7B},
        {"F (53) beside a held E: no dark edge", 652, 120, 0xFFFFFF, 0xF7F7F7},
        {"F (53)", 658, 120, 0xF4F4F4, 0xECECEC},
        {"C sharp (25): gap above the sunken key", 314, 3, 0x404040, 0x000000},
        {"C sharp (25): its top, pressed", 314, 4, 0x404040, 0x333333},
        {"last white key's last row", 903 - 10, 132, 0xF4F4F4, 0xF4F4F4},
        {"held key's last row, two rows lower", 448, 134, background, 0xECECEC},
        {"below an idle key", 469, 133, background, background},
    };
    Limage view;
    ASSERT_TRUE(view.create(kb.imageWidth() + 16, kb.imageHeight() + 16));
    view.fill(background);
    Canvas canvas(&view.surface());
    kb.draw(&canvas, true, 8, 8);
    EXPECT_TRUE(savePng(view, (outDir / "keyboard-idle.png").string()));
    for (const Probe& p : probes)
        EXPECT_EQ(at(view, 8 + p.x, 8 + p.y), p.idle) << "idle: " << p.what;

    for (int32_t key : {36, 40, 43, 25, 52, 53})
        kb.setKeyDown(key);
    kb.draw(&canvas, false, 8, 8);
    EXPECT_TRUE(savePng(view, (outDir / "keyboard-chord.png").string()));
    for (const Probe& p : probes)
        EXPECT_EQ(at(view, 8 + p.x, 8 + p.y), p.chord) << "chord: " << p.what;
    // The frame of background around the keyboard.
    for (const TPoint& p : {TPoint{0, 0}, TPoint{7, 80}, TPoint{8 + 904, 80}, TPoint{400, 7}, TPoint{400, 8 + 135}})
        EXPECT_EQ(at(view, p.X, p.Y), background) << p.X << "," << p.Y;
}

} // namespace
