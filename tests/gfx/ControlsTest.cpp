// Button faces, the display panel and the drawn controls, drawn into a
// picture and copied to a window picture as the main window does it.
#include "gfx/BlendTables.h"
#include "gfx/ButtonFace.h"
#include "gfx/Colour.h"
#include "gfx/DisplayPanel.h"
#include "gfx/ScControls.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

namespace {

// A fresh control context drawing into `target`, copied to `window`.
class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        target.create(200, 100);
        target.fill(background);
        window.create(200, 100);
        window.fill(0);
        windowCanvas.setSurface(&window.surface());
        windowCanvas.setDirtySink(&dirty);
        controlContext().targetImage = &target;
        controlContext().windowCanvas = &windowCanvas;
        controlContext().drawingEnabled = 1;
    }

    static constexpr TColor background = 0x00C0C0C0;
    // Current for the test alone, so every test starts from the defaults.
    SharedControlState controlState;
    Limage target;
    Limage window;
    Canvas windowCanvas;
    DirtyLog dirty;
};

// The top row holding the button's ink colour, or -1.
int32_t topInkRow(const Limage& p, TColor ink, int32_t left, int32_t right)
{
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = left; x < right; ++x)
            if (at(p, x, y) == ink)
                return y;
    return -1;
}

struct LampCase {
    int32_t width;
    int32_t state;
    int32_t first, last; // lamp columns
};

} // namespace

TEST_F(ControlsTest, LampSpansAndColours)
{
    const LampCase cases[] = {
        {56, lampOff, 13, 42},
        {56, lampOn, 13, 42},
        {38, lampOff, 12, 25},
        {39, lampOn, 12, 26},
    };
    ScControl button;
    const TColor base = scaleColour(button.faceColour, 0.85f);
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.width);
        Limage face;
        face.create(c.width, 19);
        paintButtonFace(button, face, " ", c.state);
        const TColor lamp = c.state == lampOn ? controlContext().ledColour : scaleColour(base, 0.7f);
        for (int32_t y = 2; y <= 3; ++y) {
            EXPECT_EQ(at(face, c.first, y), lamp);
            EXPECT_EQ(at(face, c.last, y), lamp);
            EXPECT_NE(at(face, c.first - 1, y), lamp);
            EXPECT_NE(at(face, c.last + 1, y), lamp);
        }
        EXPECT_NE(at(face, c.first, 1), lamp);
        EXPECT_NE(at(face, c.first, 4), lamp);
        EXPECT_EQ(at(face, c.first - 1, 2), scaleColour(base, 0.9f)); // shadow left of the lamp
        EXPECT_EQ(at(face, c.last + 1, 3), scaleColour(base, 1.15f)); // highlight right of it
    }
}

TEST_F(ControlsTest, FaceBevelAndPlate)
{
    ScControl button;
    Limage face;
    face.create(56, 19);
    paintButtonFace(button, face, " ", lampNone);
    const TColor base = scaleColour(0xC0C0C0, 0.85f);
    EXPECT_EQ(at(face, 0, 0), scaleColour(0xC0C0C0, 0.58f));
    EXPECT_EQ(at(face, 55, 18), scaleColour(0xC0C0C0, 0.58f));
    EXPECT_EQ(at(face, 1, 1), scaleColour(base, 1.15f));
    EXPECT_EQ(at(face, 54, 17), scaleColour(base, 0.9f));
    // An empty caption leaves the plate a plain gradient: each row one colour.
    for (int32_t y = 2; y <= 16; ++y)
        for (int32_t x = 1; x <= 54; ++x)
            ASSERT_EQ(at(face, x, y), at(face, 1, y)) << x << "," << y;
    EXPECT_EQ(at(face, 1, 2), scaleColour(base, 0.93f));
    EXPECT_EQ(at(face, 1, 16), scaleColour(base, 1.07f));
}

TEST_F(ControlsTest, APlainCaptionSitsOnePixelHigher)
{
    ScControl button;
    const TColor ink = scaleColour(button.textColour, 0.9f);
    Limage plain, toggle;
    plain.create(40, 19);
    toggle.create(40, 19);
    paintButtonFace(button, plain, "+12", lampNone);
    paintButtonFace(button, toggle, "+12", lampOff);
    const int32_t plainTop = topInkRow(plain, ink, 2, 38);
    ASSERT_GT(plainTop, 0);
    EXPECT_EQ(topInkRow(toggle, ink, 2, 38), plainTop + 1);
}

TEST_F(ControlsTest, DisplayPanelFrameColoursAndCopy)
{
    DisplayPanel panel;
    paintDisplayPanel(panel, 20, 30, 100, 49, "Piano", "Grand", 1);
    const TColor a = controlContext().accentColour;
    EXPECT_EQ(panel.colour, a);
    EXPECT_EQ(panel.secondColour, a);
    EXPECT_EQ(panel.rect, (TRect{20, 30, 120, 79}));
    EXPECT_EQ(at(target, 20, 30), scaleColour(background, 0.8f));
    EXPECT_EQ(at(target, 120, 79), scaleColour(background, 1.15f));
    EXPECT_EQ(at(target, 21, 31), scaleColour(background, 0.93f));
    EXPECT_EQ(at(target, 22, 32), scaleColour(a, 1.2f));
    EXPECT_EQ(at(target, 118, 77), scaleColour(a, 1.0f));
    // Copied with the 20 rows above it; the copy's rectangle is inclusive.
    ASSERT_EQ(dirty.rects.size(), 1u);
    EXPECT_EQ(dirty.rects[0], (TRect{20, 10, 121, 80}));
    EXPECT_EQ(at(window, 22, 32), scaleColour(a, 1.2f));
    for (const TRect& z : panel.zones)
        EXPECT_EQ(z, (TRect{-1, -1, -1, -1}));
    EXPECT_TRUE(panelHit(panel, 120, 79, -1));
    EXPECT_FALSE(panelHit(panel, 121, 79, -1));
    EXPECT_FALSE(panelHit(panel, 50, 50, 0));
    EXPECT_FALSE(panelHit(panel, 50, 50, 5));
}

TEST_F(ControlsTest, ALowDisplayPanelWritesItsLabelHigher)
{
    const TColor ink = scaleColour(controlContext().accentColour, 0.35f);
    auto labelTop = [&](int32_t height) {
        target.fill(background);
        DisplayPanel panel;
        paintDisplayPanel(panel, 10, 10, 100, height, "Piano", "", 0);
        return topInkRow(target, ink, 10, 110) - 10;
    };
    const int32_t high = labelTop(49);
    ASSERT_GT(high, 0);
    EXPECT_EQ(labelTop(30), high);
    EXPECT_EQ(labelTop(29), high - 3);
    EXPECT_TRUE(dirty.rects.empty()); // not copied
}

TEST_F(ControlsTest, DisabledDrawingChangesNothing)
{
    controlContext().drawingEnabled = 0;
    DisplayPanel panel;
    panel.colour = 0x123456;
    paintDisplayPanel(panel, 10, 10, 100, 49, "Piano", "Grand", 1);
    EXPECT_EQ(panel.colour, 0x123456);

    ScControls controls;
    bool on = false;
    double volume = 0.5;
    controls.addButton().setupToggleButton(5, 5, 56, 19, "", &on);
    controls.addFader().setupFader(5, 40, 110, "", &volume);
    controls.drawAll();
    // The mouse still changes the model values.
    EXPECT_EQ(controls.mouseDown(10, 10), &on);
    EXPECT_TRUE(on);
    controls.mouseUp();
    EXPECT_EQ(controls.mouseDown(5, 45), &volume);
    EXPECT_EQ(volume, 0.0);

    Limage fresh;
    fresh.create(200, 100);
    fresh.fill(background);
    EXPECT_TRUE(samePixels(target, fresh));
    EXPECT_TRUE(dirty.rects.empty());
}

TEST_F(ControlsTest, ButtonHitsToggleAndOrder)
{
    ScControls controls;
    bool first = false, second = false;
    controls.addButton().setupToggleButton(10, 10, 40, 20, "A", &first);
    controls.addButton().setupToggleButton(30, 10, 40, 20, "B", &second); // overlaps the first
    controls.addButton().setupPushButton(100, 10, 40, 20, "-12");

    EXPECT_EQ(controls.mouseDown(10, 30), nullptr); // bottom row: a miss
    EXPECT_FALSE(first);
    EXPECT_EQ(controls.mouseDown(35, 15), &first); // the overlap: the first added wins
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(controls.buttons.at(0).pressed, 1);
    controls.mouseUp();
    EXPECT_TRUE(first); // releasing changes only the look
    EXPECT_EQ(controls.buttons.at(0).pressed, 0);
    EXPECT_EQ(controls.mouseDown(50, 29), &first); // right column: a hit
    EXPECT_FALSE(first);
    controls.mouseUp();
    EXPECT_EQ(controls.mouseDown(100, 10), nullptr); // a plain button answers null...
    EXPECT_EQ(controls.buttons.at(2).pressed, 1);    // ...but is pressed
}

TEST_F(ControlsTest, PressedButtonLooksPushedIn)
{
    ScControls controls;
    controls.addButton().setupPushButton(20, 20, 40, 19, "0");
    ScButton& b = controls.buttons.at(0);
    controls.drawAll();
    Limage face(b.offFace);
    for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(at(target, 20 + x, 20 + 18), at(face, x, 18));

    controls.mouseDown(25, 25);
    // The face one row lower, darker under the top edge and inside the left
    // edge; the bottom row keeps the border.
    EXPECT_EQ(at(target, 30, 21), at(face, 10, 0));
    EXPECT_EQ(at(target, 30, 22), MultiplyTable[0xE0][at(face, 10, 1) & 0xFF] * 0x010101);
    EXPECT_EQ(at(target, 21, 30), MultiplyTable[0xD8][at(face, 1, 9) & 0xFF] * 0x010101);
    EXPECT_EQ(at(target, 30, 37), at(face, 10, 16));
    EXPECT_EQ(at(target, 30, 38), at(face, 10, 18));
    EXPECT_EQ(at(window, 30, 22), at(target, 30, 22));
    EXPECT_EQ(dirty.rects.back(), (TRect{20, 20, 61, 40}));
    EXPECT_EQ(target.clipBottom, 99); // clip reset afterwards

    controls.mouseUp();
    for (int32_t y = 0; y < 19; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(at(target, 20 + x, 20 + y), at(face, x, y));
}

TEST_F(ControlsTest, ToggleShowsTheFaceOfItsVariable)
{
    ScControls controls;
    bool on = false;
    controls.addButton().setupToggleButton(10, 10, 56, 19, "", &on);
    const ScButton& b = controls.buttons.at(0);
    on = true; // changed elsewhere, as the Space key does
    controls.redrawBound(&on);
    EXPECT_EQ(at(target, 10 + 13, 10 + 2), controlContext().ledColour);
    EXPECT_EQ(at(window, 10 + 13, 10 + 2), controlContext().ledColour);
    on = false;
    controls.redrawBound(&controls); // bound to nothing here: no redraw
    EXPECT_EQ(at(target, 10 + 13, 10 + 2), controlContext().ledColour);
    controls.redrawBound(&on);
    EXPECT_EQ(at(target, 10 + 13, 12), at(b.offFace, 13, 2));
}

TEST_F(ControlsTest, ControlsAreCopiedOnAdd)
{
    ScControls controls;
    ScButton local;
    local.setupPushButton(0, 0, 20, 10, "x");
    ScButton& added = controls.addButton(local);
    local.offFace.fill(0x0000FF);
    EXPECT_NE(at(added.offFace, 5, 5), 0x0000FF);
    EXPECT_EQ(added.rect, (TRect{0, 0, 20, 10}));

    controlContext().faceColour = 0x00402010;
    EXPECT_EQ(controls.addButton().faceColour, 0x00402010); // colours come from the context
}

TEST_F(ControlsTest, FaderPressGrabsOrJumpsAndDragsMoveByTheMouse)
{
    ScControls controls;
    double volume = 0.5;
    ScFader& f = controls.addFader();
    f.setupFader(20, 40, 110, "", &volume);
    EXPECT_EQ(f.rect, (TRect{20, 40, 166, 57}));
    const int32_t knob = 20 + 18 + 55;

    EXPECT_EQ(controls.mouseDown(knob + 17, 45), nullptr); // on the knob: grabbed, no jump
    EXPECT_EQ(volume, 0.5);
    EXPECT_EQ(activeFader(), &f);
    EXPECT_EQ(controls.mouseDrag(knob + 17 + 11, 45), &volume);
    EXPECT_DOUBLE_EQ(volume, 0.5 + 0.1);
    EXPECT_EQ(controls.mouseDrag(knob + 17 - 11, 99), &volume); // y does not matter while dragging
    EXPECT_DOUBLE_EQ(volume, 0.4);

    EXPECT_EQ(controls.mouseDown(20, 45), &volume); // off the knob: jumps
    EXPECT_EQ(volume, 0.0);
    EXPECT_EQ(controls.mouseDrag(0, 45), nullptr); // beyond the end: stays and reports nothing
    EXPECT_EQ(volume, 0.0);
    EXPECT_EQ(controls.mouseDown(166, 45), &volume);
    EXPECT_EQ(volume, 1.0);
    EXPECT_EQ(controls.mouseDrag(400, 45), nullptr);
    EXPECT_EQ(volume, 1.0);

    EXPECT_EQ(controls.mouseDown(5, 5), nullptr); // a press elsewhere ends the drag
    EXPECT_EQ(activeFader(), nullptr);
    EXPECT_EQ(controls.mouseDrag(100, 45), nullptr);
    EXPECT_EQ(volume, 1.0);
}

TEST_F(ControlsTest, FaderKnobAndLevelMarks)
{
    ScControls controls;
    double volume = 0.0;
    ScFader& f = controls.addFader();
    f.setupFader(20, 40, 110, "", &volume);
    const int32_t mid = (40 + 57) / 2;
    const TColor dim = scaleColour(f.faceColour, 0.3f);

    controls.drawAll();
    int32_t n = 20 + 18; // the knob sits at Left + 18
    EXPECT_EQ(at(target, n - 17, 41), scaleColour(scaleColour(f.faceColour, 0.82f), 1.17f));
    EXPECT_EQ(at(target, n - 8, mid + 3), dim); // the first bar: one pixel high
    EXPECT_NE(at(target, n - 8, mid + 2), dim);
    EXPECT_EQ(at(target, n + 7, mid - 2), dim); // the sixth: six pixels high
    EXPECT_EQ(at(window, n + 7, mid - 2), dim);

    volume = 0.75;
    controls.redrawBound(&volume);
    n = 20 + 18 + static_cast<int32_t>(110 * 0.75);
    EXPECT_EQ(at(target, n - 8, mid + 3), controlContext().ledColour);
    EXPECT_EQ(at(target, n + 7, mid - 2), controlContext().ledColour);
    EXPECT_NE(at(target, 20 + 18 - 8, mid + 3), dim); // the old knob is gone
}

TEST_F(ControlsTest, AFaderWithoutAValueIgnoresTheMouse)
{
    ScControls controls;
    controls.addFader().setupFader(20, 40, 110, "", nullptr);
    EXPECT_EQ(controls.mouseDown(30, 45), nullptr);
    EXPECT_EQ(activeFader(), nullptr);
    controls.drawAll();
    EXPECT_TRUE(dirty.rects.empty());
}

// A new shared state is the current one from the defaults while it lives:
// controls made meanwhile take its colours, and the one before it is current
// again, untouched, when it goes.
TEST(SharedControlState, ANewOneIsCurrentFromTheDefaultsUntilItGoes)
{
    SharedControlState outer;
    controlContext().faceColour = 0x00123456;
    {
        SharedControlState inner;
        EXPECT_EQ(&controlContext(), &inner.context);
        EXPECT_EQ(controlContext().faceColour, ControlContext{}.faceColour);
        controlContext().faceColour = 0x00654321;
        const ScButton made;
        EXPECT_EQ(made.faceColour, 0x00654321);
    }
    EXPECT_EQ(&controlContext(), &outer.context);
    EXPECT_EQ(controlContext().faceColour, 0x00123456);
    const ScButton made;
    EXPECT_EQ(made.faceColour, 0x00123456);
}
