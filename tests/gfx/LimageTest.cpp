// Pictures, blends, colour arithmetic and the geometry helpers.
#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/Geometry.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

namespace {

// A source whose every pixel says where it came from: red = column + 1,
// green = row + 1.
Limage numbered(int32_t w, int32_t h)
{
    // Counting from 1 keeps the source pixels different from a black background, and blue stays 0
    // so that none equals white. Sizes must stay within 255 for the numbers to fit a colour byte.
    Limage p;
    p.create(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            put(p, x, y, packColour(x + 1, y + 1, 0));
    return p;
}

} // namespace

TEST(Limage, CreateRefusesSizesOutsideOneToTenThousandAndKeepsTheOldPicture)
{
    Limage p;
    ASSERT_TRUE(p.create(4, 3));
    p.fill(0x123456);
    // A refused size returns false and leaves both the dimensions and the pixels as they were, so
    // a caller can go on using the old picture.
    EXPECT_FALSE(p.create(0, 5));
    EXPECT_FALSE(p.create(10001, 5));
    EXPECT_FALSE(p.create(5, -1));
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 3);
    EXPECT_EQ(at(p, 3, 2), 0x123456);

    EXPECT_TRUE(p.create(10000, 1));
    EXPECT_EQ(p.width, 10000);
    // The clip edges are inclusive, so a new picture's clip ends at width - 1 and height - 1.
    // After release a right edge of -1 lies before column 0 and leaves nothing to draw on.
    EXPECT_EQ(p.clipRight, 9999);
    EXPECT_EQ(p.clipBottom, 0);
    p.release();
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(p.clipRight, -1);
    EXPECT_EQ(p.bitmap, nullptr);
}

TEST(Limage, RowsAndCanvasShareThePixels)
{
    Limage p;
    p.create(6, 4);
    p.fill(0);
    p.canvas().setBrushColour(0x0000FF);
    p.canvas().fillRect({1, 1, 2, 2});
    // A row holds three bytes per pixel in the order blue, green, red, so column 1 starts at byte
    // 3.
    EXPECT_EQ(p.rows[1][3 + 2], 0xFF); // red is the third byte
    EXPECT_EQ(p.rows[1][3 + 0], 0x00);
    put(p, 4, 3, 0x00FF00);
    EXPECT_EQ(p.canvas().pixel(4, 3), 0x00FF00);
}

TEST(Limage, CopiesAreDeepSoListsMayCopyThem)
{
    Limage a = numbered(3, 2);
    Limage b(a);
    Limage c;
    c = a;
    // Changing the source after both kinds of copy shows that neither the copy constructor nor the
    // assignment shares its pixels.
    put(a, 0, 0, 0xFFFFFF);
    EXPECT_EQ(at(b, 0, 0), packColour(1, 1, 0));
    EXPECT_EQ(at(c, 2, 1), packColour(3, 2, 0));
    b.canvas().setBrushColour(0x00FF00);
    b.canvas().fillRect({0, 0, 3, 2});
    EXPECT_EQ(at(c, 1, 1), packColour(2, 2, 0)); // b's canvas draws on b's own pixels

    Limage empty;
    // Assigning an empty picture empties the target too; it does not keep the old pixels.
    c.assign(empty);
    EXPECT_FALSE(c.isValid());
}

TEST(Limage, LoadFromGraphic)
{
    Limage p;
    EXPECT_FALSE(p.loadFromGraphic(nullptr));
    // A 2 x 2 picture needs 2 * 2 * 3 = 12 bytes. The data size is checked against the dimensions
    // before loading, and a zero dimension is refused as well.
    Graphic bad{2, 2, std::vector<uint8_t>(11)}; // one byte short
    EXPECT_FALSE(p.loadFromGraphic(&bad));
    Graphic zero{0, 3, {}};
    EXPECT_FALSE(p.loadFromGraphic(&zero));
    Graphic g{2, 1, {1, 2, 3, 4, 5, 6}}; // blue, green, red per pixel
    ASSERT_TRUE(p.loadFromGraphic(&g));
    // Blue is the high byte of a colour, so the bytes 1, 2, 3 read back as 0x010203.
    EXPECT_EQ(at(p, 0, 0), 0x010203);
    EXPECT_EQ(at(p, 1, 0), 0x040506);
    EXPECT_EQ(p.canvas().fontName(), "Tahoma");
}

TEST(Limage, WholePictureOperations)
{
    Limage p = numbered(3, 1);
    p.mirror();
    EXPECT_EQ(at(p, 0, 0), packColour(3, 1, 0));
    EXPECT_EQ(at(p, 1, 0), packColour(2, 1, 0));
    EXPECT_EQ(at(p, 2, 0), packColour(1, 1, 0));

    // Each channel becomes 255 minus itself: 0x80 gives 0x7F, 0x40 gives 0xBF and 0xFF gives 0.
    p.fill(0x8040FF).invert();
    EXPECT_EQ(at(p, 1, 0), 0x7FBF00);

    p.fill(0xFFFFFF).tint(0x80FF40); // multiply: white takes the tint exactly
    EXPECT_EQ(at(p, 2, 0), 0x80FF40);
    p.fill(0x808080).tint(0x808080);
    EXPECT_EQ(at(p, 0, 0), 0x404040); // 128 * 128 / 255 = 64.25

    Limage empty;
    // The operations return the picture itself, also when it is empty, so chains like those above
    // need no check for a valid picture.
    EXPECT_EQ(&empty.fill(1).tint(2).invert().mirror(), &empty);
}

TEST(Limage, SetClipClampsToThePicture)
{
    Limage p;
    p.create(100, 50);
    // Edges beyond the picture are pulled to its first and last pixel, so a huge value serves to
    // mean the whole picture.
    p.setClip(-5, -5, 10000, 10000);
    EXPECT_EQ(p.clipLeft, 0);
    EXPECT_EQ(p.clipTop, 0);
    EXPECT_EQ(p.clipRight, 99);
    EXPECT_EQ(p.clipBottom, 49);
}

TEST(Blit, CentredSourceIsPlacedByItsCentre)
{
    Limage d;
    d.create(20, 20);
    d.fill(0);
    Limage s = numbered(5, 3);
    // For a centred source (10, 10) is where its middle goes. The halves are whole-number
    // divisions, so a 5 x 3 source covers columns 8 to 12 and rows 9 to 11. The key -1 skips no
    // pixel.
    blitKeyed(s.centredSource(), d, 10, 10, -1);
    EXPECT_EQ(at(d, 7, 9), 0);
    EXPECT_EQ(at(d, 8, 9), packColour(1, 1, 0)); // 10 - 5 / 2, 10 - 3 / 2
    EXPECT_EQ(at(d, 12, 11), packColour(5, 3, 0));
    EXPECT_EQ(at(d, 13, 11), 0);
    EXPECT_EQ(s.centred, 1); // stays set
}

// A 3 x 3 numbered source at (x, y) of a 10 x 10 picture clipped to 2..7.
struct ClipCase {
    const char* name;
    int32_t x, y;
    // A destX of -1 marks a case that covers nothing; then just the count is checked.
    int32_t destX, destY;     // a covered destination pixel...
    int32_t sourceX, sourceY; // ...and the source pixel it must show
    int32_t changed;          // pixels changed in all
};

TEST(Blit, ClipsAtEachEdgeOfTheDestinationClip)
{
    // Clipping must also skip the matching part of the source. Over the top edge the source
    // occupies rows 0 to 2 and the clip starts at 2, so one row of three pixels remains, and it
    // must show source row 2, not row 0.
    const ClipCase cases[] = {
        {"inside", 3, 3, 3, 3, 0, 0, 9},
        {"over the left edge", 1, 3, 2, 3, 1, 0, 6},
        {"over the right edge", 6, 3, 7, 3, 1, 0, 6},
        {"over the top edge", 3, 0, 3, 2, 0, 2, 3},
        {"over the bottom edge", 3, 6, 3, 7, 0, 1, 6},
        {"over a corner", 0, 0, 2, 2, 2, 2, 1},
        {"wholly right of the clip", 8, 3, -1, -1, 0, 0, 0},
        {"wholly below the clip", 3, 8, -1, -1, 0, 0, 0},
        {"wholly left of the clip", -1, 3, -1, -1, 0, 0, 0},
    };
    const Limage s = numbered(3, 3);
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Limage d;
        d.create(10, 10);
        // White does not occur in the numbered source, so a pixel that is no longer white was
        // written by the blit.
        d.fill(0x00FFFFFF);
        d.setClip(2, 2, 7, 7);
        blitKeyed(s, d, c.x, c.y, -1);
        int32_t changed = 0;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                if (at(d, x, y) != 0x00FFFFFF) {
                    ++changed;
                    EXPECT_TRUE(x >= 2 && x <= 7 && y >= 2 && y <= 7) << x << "," << y;
                    // Undoing the shift by (c.x, c.y) gives the source column and row, and
                    // numbered() counts both from 1.
                    EXPECT_EQ(at(d, x, y), packColour(x - c.x + 1, y - c.y + 1, 0));
                }
        // The loop checks just the pixels that changed, so the count is what catches pixels that
        // should have been drawn and were not.
        EXPECT_EQ(changed, c.changed);
        if (c.destX >= 0) {
            EXPECT_EQ(at(d, c.destX, c.destY), at(s, c.sourceX, c.sourceY));
        }
    }
}

TEST(Blit, NothingHappensWithAnEmptyPictureOrClip)
{
    Limage d, s = numbered(2, 2), empty;
    d.create(4, 4);
    d.fill(0x111111);
    blitKeyed(empty, d, 0, 0, -1);
    blitBlend(s, empty, 0, 0, AddTable);
    // With inclusive edges, a right edge one less than the left is an empty clip. The two calls
    // above cover an empty source and an empty destination.
    d.clipRight = d.clipLeft - 1;
    blitKeyed(s, d, 0, 0, -1);
    EXPECT_EQ(at(d, 0, 0), 0x111111);
}

TEST(Blit, KeyedCopySkipsOnlyTheKeyColour)
{
    Limage s;
    s.create(2, 1);
    put(s, 0, 0, 0x000000);
    put(s, 1, 0, 0x0000FF);
    Limage d;
    d.create(2, 1);

    d.fill(0x00FF00);
    // With the key -1 black is copied like other colours; with the key 0x000000 below, the
    // destination shows through it.
    blitKeyed(s, d, 0, 0, -1);
    EXPECT_EQ(at(d, 0, 0), 0x000000);
    EXPECT_EQ(at(d, 1, 0), 0x0000FF);

    d.fill(0x00FF00);
    blitKeyed(s, d, 0, 0, 0x000000);
    EXPECT_EQ(at(d, 0, 0), 0x00FF00);
    EXPECT_EQ(at(d, 1, 0), 0x0000FF);

    d.fill(0x00FF00);
    // The key is compared with the source colour before tinting: 0x0000FF is skipped although the
    // tint would have turned it into 0x000080. Black stays black when multiplied.
    blitTinted(s, d, 0, 0, 0x0000FF, 0x808080, MultiplyTable);
    EXPECT_EQ(at(d, 0, 0), 0x000000);
    EXPECT_EQ(at(d, 1, 0), 0x00FF00); // keyed out
}

TEST(Blit, AddAndSubtractSaturate)
{
    Limage s, d;
    s.create(1, 1);
    d.create(1, 1);
    put(s, 0, 0, packColour(200, 10, 255));
    put(d, 0, 0, packColour(100, 250, 1));
    // The sums are 300, 260 and 256, and each stops at 255 instead of wrapping round.
    blitBlend(s, d, 0, 0, AddTable);
    EXPECT_EQ(at(d, 0, 0), packColour(255, 255, 255));

    // The blend wrote its result into the destination, so it is set anew before the next one.
    put(d, 0, 0, packColour(100, 250, 1));
    blitBlend(s, d, 0, 0, SubtractTable);
    EXPECT_EQ(at(d, 0, 0), packColour(0, 240, 0)); // destination minus source, not below 0

    put(d, 0, 0, packColour(100, 250, 1));
    // The source is tinted through the first table, then laid on the destination through the
    // second: 100 + 200 stops at 255, 250 + 0 stays 250, and 1 + 128 gives 129.
    blitTintBlend(s, d, 0, 0, MultiplyTable, packColour(255, 0, 128), AddTable);
    EXPECT_EQ(at(d, 0, 0), packColour(255, 250, 129)); // tinted 200, 0, 128
}

TEST(BlendTables, Entries)
{
    EXPECT_EQ(MultiplyTable[255][255], 255);
    EXPECT_EQ(MultiplyTable[255][77], 77);
    // Products are divided by 255 and truncated: 128 * 128 / 255 = 64.25.
    EXPECT_EQ(MultiplyTable[128][128], 64);
    EXPECT_EQ(MultiplyTable[0][200], 0);
    // The first index is the source, the second the destination. The destination fades out as the
    // source rises from 0: at 12 half of it is left, and at 24 the source stands alone.
    EXPECT_EQ(SoftKeyTable[0][173], 173);  // a black source shows the destination
    EXPECT_EQ(SoftKeyTable[12][200], 112); // 12 + 200 * 0.5
    EXPECT_EQ(SoftKeyTable[24][200], 24);
    EXPECT_EQ(SoftKeyTable[25][200], 25);
}

TEST(Colour, ScaleAndMixTruncate)
{
    // 192 * 1.5 = 288 is held at 255 in each channel, so a bright colour cannot spill into its
    // neighbour.
    EXPECT_EQ(scaleColour(0x00C0C0C0, 1.5f), 0x00FFFFFF);
    EXPECT_EQ(scaleColour(0x00C0C0C0, 0.5f), 0x00606060);
    EXPECT_EQ(scaleColour(0x00C0C0C0, 0.85f), 0x00A3A3A3); // 163.2
    // The channels are scaled separately: 24 gives 28.8 and so 28, 128 gives 153.6 and so 153, and
    // 232 gives 278.4, held at 255.
    EXPECT_EQ(scaleColour(0x001880E8, 1.2f), 0x001C99FF);
    EXPECT_EQ(mixColours(0x00000000, 0x00FFFFFF, 0.5f), 0x007F7F7F);
    EXPECT_EQ(mixColours(0x00102030, 0x00FFFFFF, 0.0f), 0x00102030);
    EXPECT_EQ(mixColours(0x00102030, 0x00405060, 1.0f), 0x00405060);
    EXPECT_EQ(mixColours(0x00FFFFFF, 0x00000000, 0.5f), 0x007F7F7F); // 255 - 127.5 truncates to 127
    int32_t r, g, b;
    // A colour of -1 stays recognisable after splitting: the parts are -1 and not 255, which white
    // would give.
    splitColour(-1, r, g, b);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(g, -1);
    EXPECT_EQ(b, -1);
    splitColour(0x00123456, r, g, b);
    EXPECT_EQ(r, 0x56);
    EXPECT_EQ(b, 0x12);
}

TEST(Geometry, PointInRectIncludesAllFourBorders)
{
    // Unlike the rectangles passed to fillRect, right and bottom count as inside here, so this one
    // holds columns 2 to 5 and rows 3 to 7.
    const TRect r{2, 3, 5, 7};
    EXPECT_TRUE(pointInRect(2, 3, r));
    EXPECT_TRUE(pointInRect(5, 7, r));
    EXPECT_TRUE(pointInRect(5, 3, r));
    EXPECT_TRUE(pointInRect(2, 7, r));
    EXPECT_FALSE(pointInRect(1, 5, r));
    EXPECT_FALSE(pointInRect(6, 5, r));
    EXPECT_FALSE(pointInRect(3, 2, r));
    EXPECT_FALSE(pointInRect(3, 8, r));

    TRect moved;
    offsetRect(moved, r, 10, -3);
    EXPECT_EQ(moved, (TRect{12, 0, 15, 4}));
    TRect unset;
    // The special value in top is what marks a rectangle as unset; the zeros in the other fields
    // play no part in it here.
    setRect(unset, 0, unsetRectTop, 0, 0);
    EXPECT_TRUE(isRectUnset(unset));
}

TEST(GradientFill, OneRowIsOneLineInTheFirstColour)
{
    Limage p;
    p.create(10, 3);
    p.fill(0);
    // First and last row are the same, so there are no steps to divide the colour range by, and
    // the first colour is used. Column 7 is included.
    gradientFill(p.canvas(), 2, 1, 7, 1, 0x0000FF, 0x00FF00, 0);
    for (int32_t x = 0; x < 10; ++x) {
        EXPECT_EQ(at(p, x, 1), x >= 2 && x <= 7 ? 0x0000FF : 0) << x;
        EXPECT_EQ(at(p, x, 0), 0);
        EXPECT_EQ(at(p, x, 2), 0);
    }
}

TEST(GradientFill, RunsFromFirstToSecondColourInclusive)
{
    Limage p;
    p.create(5, 5);
    p.fill(0);
    gradientFill(p.canvas(), 0, 0, 4, 4, 0x000000, 0x0000FF, 0); // n = 4, step 0.25
    // 255 times 0, 0.25, 0.5, 0.75 and 1, truncated: 63.75 gives 63 and 191.25 gives 191. The last
    // row reaches the second colour exactly.
    const TColor rows[5] = {0, 63, 127, 191, 255};
    for (int32_t y = 0; y < 5; ++y) {
        EXPECT_EQ(at(p, 0, y), rows[y]);
        EXPECT_EQ(at(p, 4, y), rows[y]);
    }
    // The last argument 1 runs the gradient from left to right. The earlier one would leave row 2
    // at 127 throughout, so the check below shows that it was painted over.
    gradientFill(p.canvas(), 0, 0, 4, 4, 0x000000, 0x0000FF, 1);
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(at(p, x, 2), rows[x]);
    // The fill leaves its last colour in the canvas' pen, so code that draws lines afterwards must
    // set its own.
    EXPECT_EQ(p.canvas().penColour(), 0x0000FF);

    p.fill(0x777777);
    gradientFill(p.canvas(), 3, 0, 2, 4, 0, 0, 0); // right < left
    EXPECT_EQ(at(p, 2, 2), 0x777777);
}

TEST(CanvasOps, CopyToCanvasCopiesTheRectMovedAndMarksIt)
{
    Limage source = numbered(6, 6);
    Limage window;
    window.create(12, 12);
    window.fill(0);
    DirtyLog log;
    Canvas c(&window.surface(), &log);
    // The last two arguments are a shift and not a target position: source pixel (1, 2) lands at
    // (1 + 4, 2 + 5) = (5, 7).
    copyToCanvas(source, c, {1, 2, 3, 3}, 4, 5); // inclusive rect: columns 1..3, rows 2..3
    EXPECT_EQ(at(window, 5, 7), at(source, 1, 2));
    EXPECT_EQ(at(window, 7, 8), at(source, 3, 3));
    EXPECT_EQ(at(window, 4, 7), 0);
    EXPECT_EQ(at(window, 8, 8), 0);
    EXPECT_EQ(at(window, 5, 9), 0);
    ASSERT_EQ(log.rects.size(), 1u);
    // The copy covers columns 5 to 7 and rows 7 to 8; the report has an exclusive right and
    // bottom, hence 8 and 9.
    EXPECT_EQ(log.rects[0], (TRect{5, 7, 8, 9}));
    EXPECT_FALSE(c.hasClip());

    // An unset rectangle is neither copied nor reported, so the log still holds the one entry from
    // above.
    copyToCanvas(source, c, {0, unsetRectTop, 5, 5}, 0, 0);
    EXPECT_EQ(log.rects.size(), 1u);
}
