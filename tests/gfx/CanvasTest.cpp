// The canvas' drawing rules on a 10 x 10 picture, pixel by pixel.
#include "gfx/Canvas.h"
#include "gfx/CanvasOps.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// TColor keeps red in its low byte, so this is pure red. The tests pair it with green, 0x00FF00,
// to tell brush from pen; neither is black, so inked() sees both.
constexpr TColor ink = 0x0000FF;

class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Each test gets its own black 10 x 10 picture. Black is the baseline inked() compares
        // against, so a test that draws in stages fills with 0 again between them.
        picture.create(10, 10);
        picture.fill(0);
    }

    Canvas& canvas() { return picture.canvas(); }

    // The pixels that are not black.
    std::set<std::pair<int32_t, int32_t>> inked() const
    {
        // A set makes the comparison independent of drawing order. It records places and not
        // colours, so a test that cares about the colour reads the pixel with at() as well.
        std::set<std::pair<int32_t, int32_t>> s;
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                if (at(picture, x, y) != 0)
                    s.insert({x, y});
        return s;
    }

    void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        // The line starts from the pen position that moveTo sets, and lineTo leaves the pen at
        // (x1, y1), which LinesExcludeTheirEndPoint checks through penPos().
        canvas().setPenColour(ink);
        canvas().moveTo(x0, y0);
        canvas().lineTo(x1, y1);
    }

    Limage picture;
};

using Points = std::set<std::pair<int32_t, int32_t>>;

} // namespace

TEST_F(CanvasTest, FillRectExcludesRightAndBottom)
{
    canvas().setBrushColour(ink);
    canvas().fillRect({2, 3, 5, 5});
    // Right and bottom are exclusive: {2, 3, 5, 5} covers columns 2 to 4 and rows 3 to 4, six
    // pixels.
    Points want;
    for (int32_t y = 3; y < 5; ++y)
        for (int32_t x = 2; x < 5; ++x)
            want.insert({x, y});
    EXPECT_EQ(inked(), want);

    // The two degenerate rectangles are tried while the brush is still solid ink, so it is their
    // shape that keeps the picture black. The Clear style comes last because it would hide a
    // failure of either.
    picture.fill(0);
    canvas().fillRect({5, 5, 5, 8}); // no width
    canvas().fillRect({6, 6, 4, 8}); // right before left
    canvas().setBrushStyle(BrushStyle::Clear);
    canvas().fillRect({0, 0, 10, 10});
    EXPECT_TRUE(inked().empty());
}

TEST_F(CanvasTest, FramesAndRectangles)
{
    canvas().setBrushColour(ink);
    // The frame is one pixel wide and lies inside the exclusive right and bottom: columns and rows
    // 1 to 3, with the centre (2, 2) left black.
    canvas().frameRect({1, 1, 4, 4}); // frameRect draws with the brush
    EXPECT_EQ(inked(), (Points{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));

    picture.fill(0);
    canvas().setPenColour(0x00FF00);
    canvas().setBrushColour(ink);
    // The pen draws the border and the brush the inside. With 9 and 8 exclusive, the border runs
    // along columns 5 and 8 and rows 5 and 7, which leaves just (6, 6) and (7, 6) for the brush.
    canvas().rectangle(5, 5, 9, 8);
    EXPECT_EQ(at(picture, 5, 5), 0x00FF00);
    EXPECT_EQ(at(picture, 8, 7), 0x00FF00);
    EXPECT_EQ(at(picture, 6, 6), ink);
    EXPECT_EQ(at(picture, 7, 6), ink);
    EXPECT_EQ(at(picture, 9, 7), 0);
    EXPECT_EQ(at(picture, 8, 8), 0);
}

// One line from (x0, y0) to (x1, y1) and the exact pixels it must light, with nothing beyond them.
struct LineCase {
    const char* name;
    int32_t x0, y0, x1, y1;
    Points want;
};

TEST_F(CanvasTest, LinesExcludeTheirEndPoint)
{
    // The slope comes from the full line even where part of it is outside the picture. "Steep
    // leaving" moves half a column per row: row 7 falls on 8.5 and takes the left column 8, row 9
    // falls on 9.5 and takes 9, and rows from 10 on are cut off.
    const LineCase cases[] = {
        {"horizontal", 1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"horizontal leftward", 5, 2, 1, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"vertical", 3, 1, 3, 4, {{3, 1}, {3, 2}, {3, 3}}},
        {"vertical upward", 3, 4, 3, 1, {{3, 4}, {3, 3}, {3, 2}}},
        {"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"anti-diagonal", 4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
        // Halfway between two rows the upper pixel is lit, in either direction.
        {"shallow", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {"shallow reversed", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}}},
        // Halfway between two columns the left pixel is lit.
        {"steep", 0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        {"slope one third", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {"one pixel", 2, 2, 3, 2, {{2, 2}}},
        {"nothing", 2, 2, 2, 2, {}},
        {"clipped by the picture", -3, 9, 3, 9, {{0, 9}, {1, 9}, {2, 9}}},
        {"diagonal from outside", -5, -5, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"diagonal leaving", 3, 3, -5, -5, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
        {"steep leaving", 8, 6, 11, 12, {{8, 6}, {8, 7}, {9, 8}, {9, 9}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // inked() would otherwise also return the pixels of the previous case.
        picture.fill(0);
        line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(inked(), c.want);
        // The pen moves to the end point although that pixel stays unlit, and even when it is
        // outside the picture, as with (11, 12). A following lineTo therefore starts there and
        // lights the joint once.
        EXPECT_EQ(canvas().penPos(), (TPoint{c.x1, c.y1}));
    }
}

TEST_F(CanvasTest, ClipLimitsEveryOperationAndDirtyReportsAreClipped)
{
    DirtyLog log;
    // A second canvas over the same pixels: inked() still sees what it draws, while its clip and
    // its log belong to this test.
    Canvas c(&picture.surface(), &log);
    clipCanvas(c, {2, 2, 5, 5}); // inclusive
    c.setBrushColour(ink);
    c.fillRect({0, 0, 10, 10});
    Points want;
    for (int32_t y = 2; y <= 5; ++y)
        for (int32_t x = 2; x <= 5; ++x)
            want.insert({x, y});
    EXPECT_EQ(inked(), want);
    ASSERT_EQ(log.rects.size(), 1u);
    // The clip is inclusive but reports have an exclusive right and bottom, so the clip 2..5 is
    // reported as {2, 2, 6, 6}.
    EXPECT_EQ(log.rects[0], (TRect{2, 2, 6, 6}));

    c.setPenColour(0x00FF00);
    c.moveTo(0, 0);
    c.lineTo(9, 9);
    EXPECT_EQ(at(picture, 1, 1), 0);
    EXPECT_EQ(at(picture, 5, 5), 0x00FF00);
    EXPECT_EQ(at(picture, 6, 6), 0);
    ASSERT_EQ(log.rects.size(), 2u);
    // The line is reported by the part inside the clip, (2, 2) to (5, 5), not by its full run from
    // (0, 0).
    EXPECT_EQ(log.rects[1], (TRect{2, 2, 6, 6}));

    unclipCanvas(c);
    c.setPixel(9, 9, ink);
    EXPECT_EQ(at(picture, 9, 9), ink);
    c.setPixel(10, 3, ink); // outside: nothing, and nothing reported
    // The third entry is the pixel at (9, 9).
    EXPECT_EQ(log.rects.size(), 3u);

    c.ellipse(1, 2, 8, 7); // a shape of many spans is reported once
    ASSERT_EQ(log.rects.size(), 4u);
    EXPECT_EQ(log.rects[3], (TRect{1, 2, 8, 7}));
}

TEST_F(CanvasTest, PolygonIsFilledAndOutlinedWithItsLastEdges)
{
    canvas().setPenColour(0x00FF00);
    canvas().setBrushColour(ink);
    // Four corners without repeating the first: polygon draws the closing edge from (1, 4) back to
    // (1, 1) itself. Unlike a rectangle, the corner coordinates are part of the shape, so column 4
    // and row 4 are outlined.
    const TPoint square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
    canvas().polygon(square, 4);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool outline = (x == 1 || x == 4 || y == 1 || y == 4) && x >= 1 && x <= 4 && y >= 1 && y <= 4;
            const bool inside = x >= 2 && x <= 3 && y >= 2 && y <= 3;
            EXPECT_EQ(at(picture, x, y), outline ? 0x00FF00 : inside ? ink : 0) << x << "," << y;
        }

    picture.fill(0);
    canvas().setPenColour(ink);
    // The slanted edge runs along x = y, so the inside is where y is greater than x. The brush is
    // still ink from the square, so border and inside share one colour here.
    const TPoint triangle[] = {{0, 8}, {8, 8}, {0, 0}};
    canvas().polygon(triangle, 3);
    EXPECT_EQ(at(picture, 1, 6), ink); // inside
    EXPECT_EQ(at(picture, 6, 1), 0);   // beyond the slanted edge
    EXPECT_EQ(at(picture, 8, 8), ink); // the outline reaches every corner
}

TEST_F(CanvasTest, EllipseStaysInsideItsBoxAndIsSymmetric)
{
    canvas().setPenColour(0x00FF00);
    canvas().setBrushColour(ink);
    canvas().ellipse(1, 2, 9, 8);
    // The extremes start inverted so that the first pixel replaces them; if nothing were drawn
    // they would stay as they are and fail the checks below.
    int32_t left = 10, right = -1, top = 10, bottom = -1;
    for (auto [x, y] : inked()) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // The box has exclusive right and bottom, columns 1 to 8 and rows 2 to 7. Both pairs add
        // up to 9, which is why 9 - x and 9 - y give the mirrored pixel.
        EXPECT_EQ(at(picture, 9 - x, y), at(picture, x, y)) << x << "," << y; // mirror about x = 4.5
        EXPECT_EQ(at(picture, x, 9 - y), at(picture, x, y)) << x << "," << y; // mirror about y = 4.5
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 8);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 7);
    EXPECT_EQ(at(picture, 1, 2), 0); // corners of the box stay empty
    EXPECT_EQ(at(picture, 5, 5), ink);
    EXPECT_EQ(at(picture, 1, 5), 0x00FF00);
}

TEST_F(CanvasTest, DrawCopiesAnotherPictureClipped)
{
    Limage small;
    small.create(3, 3);
    small.fill(ink);
    // One corner in another colour shows which source pixel ends up where.
    put(small, 2, 2, 0x00FF00);
    canvas().draw(8, 8, small.surface());
    EXPECT_EQ(inked(), (Points{{8, 8}, {9, 8}, {8, 9}, {9, 9}}));
    // Moved by -2, just the source pixel (2, 2) still falls inside the picture, at (0, 0).
    canvas().draw(-2, -2, small.surface());
    EXPECT_EQ(at(picture, 0, 0), 0x00FF00);
    EXPECT_EQ(at(picture, 1, 0), 0);
}

TEST(Canvas, WithoutASurfaceNothingHappens)
{
    // A canvas made without a surface accepts drawing calls and does nothing. Its pixel() answers
    // -1, which lies outside the colours 0 to 0xFFFFFF.
    Canvas c;
    c.setBrushColour(ink);
    c.fillRect({0, 0, 5, 5});
    c.moveTo(0, 0);
    c.lineTo(4, 4);
    c.textOut(0, 0, "x");
    EXPECT_EQ(c.pixel(0, 0), -1);
}
