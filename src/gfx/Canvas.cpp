// Contents
//   state and clip     font settings, the drawable area, dirty reports
//   rectangles         fillRect, frameRect, rectangle
//   lines              moveTo, lineTo
//   polygon, ellipse   scanline fills with a pen outline
//   pixels, pictures   setPixel, pixel, draw
//   text               measuring and writing with cached glyphs
#include "gfx/Canvas.h"

#include "gfx/GlyphCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Rectangles that do not meet give an inverted result, Right before Left or Bottom before Top, so
// callers test it with isEmpty before use.
TRect intersect(const TRect& a, const TRect& b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

bool isEmpty(const TRect& r)
{
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

// An empty r is replaced, not widened, or the zero rectangle it starts as would pull (0, 0) into
// the result. Pixel (5, 7) gives {5, 7, 6, 8}; adding (3, 9) gives {3, 7, 6, 10}.
void grow(TRect& r, int32_t x, int32_t y)
{
    if (isEmpty(r)) {
        r = {x, y, x + 1, y + 1};
        return;
    }
    r.Left = std::min(r.Left, x);
    r.Top = std::min(r.Top, y);
    r.Right = std::max(r.Right, x + 1);
    r.Bottom = std::max(r.Bottom, y + 1);
}

// A TColor holds red in its low byte and blue in its third, while a surface pixel stores blue
// first.
void channels(TColor c, uint8_t& b, uint8_t& g, uint8_t& r)
{
    r = static_cast<uint8_t>(c & 0xFF);
    g = static_cast<uint8_t>((c >> 8) & 0xFF);
    b = static_cast<uint8_t>((c >> 16) & 0xFF);
}

// Plain division cuts towards zero, so a negative quotient with a remainder needs one less: -7 / 2
// gives -3 and is corrected to -4.
int64_t floorDiv(int64_t a, int64_t b) // b > 0
{
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// num / den rounded to the nearest integer, halves going down: the tie rule
// of the Windows line (the upper or the left of two equally near pixels).
int32_t roundHalfDown(int64_t num, int64_t den)
{
    // Computes the ceiling of num / den - 1/2 as a negated floor. 1/2 gives 0, 3/2 gives 1 and
    // -1/2 gives -1, so ties go the same way on both sides of zero.
    return static_cast<int32_t>(-floorDiv(den - 2 * num, 2 * den));
}

} // namespace

// ===================================================== state and clip

Canvas::Canvas(const PixelSurface* surface, DirtySink* sink) : surface_(surface), sink_(sink)
{
}

void Canvas::setFontName(const AnsiString& name)
{
    // The resolved font is dropped only on a real change, so setting the same name again before
    // each text costs no new lookup. Height and bold work the same way.
    if (name != fontName_) {
        fontName_ = name;
        font_ = nullptr;
    }
}

void Canvas::setFontHeight(int32_t height)
{
    if (height != fontHeight_) {
        fontHeight_ = height;
        font_ = nullptr;
    }
}

void Canvas::setFontBold(bool bold)
{
    if (bold != fontBold_) {
        fontBold_ = bold;
        font_ = nullptr;
    }
}

// Text calls go through here and not to font_ directly, which is null after a change. Name, height
// and bold can all change in a row at the cost of one cachedFont call.
CachedFont* Canvas::font()
{
    if (font_ == nullptr)
        font_ = cachedFont(fontName_, fontHeight_, fontBold_);
    return font_;
}

void Canvas::setClipRect(const TRect& clip)
{
    clip_ = clip;
    hasClip_ = true;
}

// Worked out afresh for each operation because the surface may have changed size since the clip
// was set. It reads surface_ without a test, so callers check usable() first. A clip wholly off
// the surface gives an empty or inverted area, in which nothing is drawn.
TRect Canvas::bounds() const
{
    TRect all{0, 0, surface_->width, surface_->height};
    return hasClip_ ? intersect(all, clip_) : all;
}

void Canvas::report(const TRect& touched)
{
    if (sink_ == nullptr || isEmpty(touched))
        return;
    if (shapeDepth_ == 0) {
        sink_->markDirty(touched);
        return;
    }
    // Inside a shape the rectangles are joined into one that encloses them all, so it can also
    // cover pixels no span touched.
    if (isEmpty(shapeTouched_))
        shapeTouched_ = touched;
    else
        shapeTouched_ = {std::min(shapeTouched_.Left, touched.Left), std::min(shapeTouched_.Top, touched.Top),
                         std::max(shapeTouched_.Right, touched.Right), std::max(shapeTouched_.Bottom, touched.Bottom)};
}

void Canvas::beginShape()
{
    // Only the outermost call clears the gathered rectangle, so an inner pair would add to the
    // same one. Each beginShape needs its endShape: a return between them would leave the depth
    // above 0 and hold back all later reports.
    if (shapeDepth_++ == 0)
        shapeTouched_ = TRect{};
}

void Canvas::endShape()
{
    // The depth has to be 0 before this call; otherwise report would merge the rectangle with
    // itself and the sink would hear nothing.
    if (--shapeDepth_ == 0)
        report(shapeTouched_);
}

// The test against area is the only guard before the write, so area must come from bounds().
// Callers compute it once and pass it in, which spares the work for every pixel.
void Canvas::plot(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, const TRect& area, TRect& touched)
{
    if (x < area.Left || x >= area.Right || y < area.Top || y >= area.Bottom)
        return;
    uint8_t* p = surface_->row(y) + x * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    grow(touched, x, y);
}

// ========================================================== rectangles

void Canvas::fillClipped(TRect r, TColor colour)
{
    r = intersect(r, bounds());
    if (isEmpty(r))
        return;
    uint8_t b, g, red;
    channels(colour, b, g, red);
    const int32_t n = r.Right - r.Left;
    // Only the top row is written pixel by pixel; the rows below are copies of it. The isEmpty
    // test above ensures that this row exists and n is at least 1.
    uint8_t* first = surface_->row(r.Top) + r.Left * 3;
    for (int32_t i = 0; i < n; ++i) {
        first[i * 3] = b;
        first[i * 3 + 1] = g;
        first[i * 3 + 2] = red;
    }
    for (int32_t y = r.Top + 1; y < r.Bottom; ++y)
        std::memcpy(surface_->row(y) + r.Left * 3, first, static_cast<size_t>(n) * 3);
    report(r);
}

void Canvas::fillRect(const TRect& r)
{
    if (!usable() || brushStyle_ == BrushStyle::Clear)
        return;
    fillClipped(r, brushColour_);
}

// The brush style is not consulted, so the frame is drawn even with a clear brush. Each side is
// one pixel thick and lies inside r; the sides overlap at the corners, which does no harm as they
// share a colour.
void Canvas::frameRect(const TRect& r)
{
    if (!usable() || r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    beginShape();
    fillClipped({r.Left, r.Top, r.Right, r.Top + 1}, brushColour_);
    fillClipped({r.Left, r.Bottom - 1, r.Right, r.Bottom}, brushColour_);
    fillClipped({r.Left, r.Top, r.Left + 1, r.Bottom}, brushColour_);
    fillClipped({r.Right - 1, r.Top, r.Right, r.Bottom}, brushColour_);
    endShape();
}

void Canvas::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!usable() || right <= left || bottom <= top)
        return;
    beginShape();
    // The fill leaves the border to the pen: rectangle(0, 0, 4, 3) fills columns 1 and 2 of row 1.
    // Up to two pixels wide or high there is no interior, and fillClipped drops the empty
    // rectangle.
    if (brushStyle_ == BrushStyle::Solid)
        fillClipped({left + 1, top + 1, right - 1, bottom - 1}, brushColour_);
    fillClipped({left, top, right, top + 1}, penColour_);
    fillClipped({left, bottom - 1, right, bottom}, penColour_);
    fillClipped({left, top, left + 1, bottom}, penColour_);
    fillClipped({right - 1, top, right, bottom}, penColour_);
    endShape();
}

// =============================================================== lines

void Canvas::moveTo(int32_t x, int32_t y)
{
    penX_ = x;
    penY_ = y;
}

void Canvas::lineTo(int32_t x, int32_t y)
{
    const int32_t x0 = penX_, y0 = penY_;
    // The pen moves even when nothing can be drawn, so a chain of lines keeps its position without
    // a usable surface.
    penX_ = x;
    penY_ = y;
    if (!usable())
        return;
    const int64_t dx = static_cast<int64_t>(x) - x0, dy = static_cast<int64_t>(y) - y0;
    if (dx == 0 && dy == 0)
        return;
    if (dy == 0) { // the common case: one span
        // Going left, the span still includes the start and leaves out the end: from 5 to 2 it is
        // {3, y0, 6, y0 + 1}, columns 5, 4 and 3. The vertical case below mirrors this.
        fillClipped(dx > 0 ? TRect{x0, y0, x, y0 + 1} : TRect{x + 1, y0, x0 + 1, y0 + 1}, penColour_);
        return;
    }
    if (dx == 0) {
        fillClipped(dy > 0 ? TRect{x0, y0, x0 + 1, y} : TRect{x0, y + 1, x0 + 1, y0 + 1}, penColour_);
        return;
    }
    uint8_t b, g, r;
    channels(penColour_, b, g, r);
    const TRect area = bounds();
    TRect touched{};
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Steps along the major axis, limited to those that can land in area.
    auto steps = [](int32_t start, int32_t direction, int64_t count, int32_t low, int32_t high) {
        // Skips straight to the visible steps, so a line from far outside costs no more than its
        // visible part. Start -1000, count 2000 and an area of 0..99 give steps 1000 to 1099. The
        // cap of count - 1 leaves out the end point; when last is below first, the loop does not
        // run.
        int64_t first = direction > 0 ? int64_t{low} - start : int64_t{start} - (high - 1);
        int64_t last = direction > 0 ? int64_t{high} - 1 - start : int64_t{start} - low;
        return std::pair<int64_t, int64_t>{std::max<int64_t>(first, 0), std::min<int64_t>(last, count - 1)};
    };
    if (adx >= ady) {
        const int32_t sx = dx > 0 ? 1 : -1;
        const auto [first, last] = steps(x0, sx, adx, area.Left, area.Right);
        // Each row is computed from the line's start, not from the previous pixel, so clipping
        // never shifts the slope. From (0, 0) to (4, 2) the offsets 0, 0.5, 1 and 1.5 give rows 0,
        // 0, 1, 1.
        for (int64_t i = first; i <= last; ++i)
            plot(static_cast<int32_t>(x0 + sx * i), y0 + roundHalfDown(dy * i, adx), b, g, r, area, touched);
    } else {
        const int32_t sy = dy > 0 ? 1 : -1;
        const auto [first, last] = steps(y0, sy, ady, area.Top, area.Bottom);
        for (int64_t i = first; i <= last; ++i)
            plot(x0 + roundHalfDown(dx * i, ady), static_cast<int32_t>(y0 + sy * i), b, g, r, area, touched);
    }
    report(touched);
}

// ==================================================== polygon, ellipse

void Canvas::polygon(const TPoint* points, int32_t count)
{
    // Two points get no fill, only a line there and back; the way back lights the second point,
    // which the way there leaves out.
    if (!usable() || points == nullptr || count < 2)
        return;
    beginShape();
    if (brushStyle_ == BrushStyle::Solid && count >= 3) {
        // Even-odd fill of the pixels whose centres lie inside; a pixel
        // centre on a left edge is in, on a right edge out, as with fills.
        int32_t top = points[0].Y, bottom = points[0].Y;
        for (int32_t i = 1; i < count; ++i) {
            top = std::min(top, points[i].Y);
            bottom = std::max(bottom, points[i].Y);
        }
        std::vector<double> xs;
        const TRect area = bounds();
        for (int32_t y = std::max(top, area.Top); y < std::min(bottom, area.Bottom); ++y) {
            const double yc = y + 0.5;
            xs.clear();
            for (int32_t i = 0; i < count; ++i) {
                const TPoint& a = points[i];
                const TPoint& c = points[(i + 1) % count];
                // The half-open test counts a vertex shared by two edges once, so crossings come
                // in pairs. A horizontal edge fails both halves, which also keeps the division
                // below from having a zero divisor.
                if ((a.Y <= yc && c.Y > yc) || (c.Y <= yc && a.Y > yc))
                    xs.push_back(a.X + (yc - a.Y) * (c.X - a.X) / static_cast<double>(c.Y - a.Y));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                // Picks the first pixel whose centre is at or right of the crossing. Crossings at
                // 2 and 5 give from = 2 and to = 5, so columns 2 to 4 are filled.
                const auto from = static_cast<int32_t>(std::ceil(xs[k] - 0.5));
                const auto to = static_cast<int32_t>(std::ceil(xs[k + 1] - 0.5));
                fillClipped({from, y, to, y + 1}, brushColour_);
            }
        }
    }
    // The outline is drawn with the canvas's own pen position, which is put back afterwards, so a
    // polygon does not disturb a moveTo and lineTo sequence around it.
    const TPoint saved = penPos();
    moveTo(points[0].X, points[0].Y);
    for (int32_t i = 1; i < count; ++i)
        lineTo(points[i].X, points[i].Y);
    // Closes the outline. Each line leaves out its end, which the next one lights as its start;
    // this one ends on the first point, already lit.
    lineTo(points[0].X, points[0].Y);
    moveTo(saved.X, saved.Y);
    endShape();
}

void Canvas::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!usable())
        return;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1)
        return;
    // The pixels whose centres lie in the ellipse inscribed in the box; those
    // with a neighbour outside form the pen's outline.
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
    struct Span {
        int32_t from = 1, to = 0; // inclusive; empty when to < from
    };
    // Takes a 64-bit y so that the rows above and below can be asked for without overflow. Rows
    // outside the box come back empty, which makes the first and last rows of the ellipse all
    // outline.
    auto span = [&](int64_t y) {
        Span s;
        if (y < top || y >= bottom)
            return s;
        const double v = (static_cast<double>(y) + 0.5 - cy) / b;
        const double w = a * std::sqrt(std::max(0.0, 1.0 - v * v));
        s.from = static_cast<int32_t>(std::ceil(cx - w - 0.5));
        s.to = static_cast<int32_t>(std::floor(cx + w - 0.5));
        return s;
    };
    const TRect area = bounds();
    beginShape();
    for (int32_t y = std::max(top, area.Top); y < std::min(bottom, area.Bottom); ++y) {
        // The neighbours are measured against the box, not the clip, so a clipped ellipse gets no
        // false outline along the clip edge.
        const Span row = span(y), above = span(y - 1LL), below = span(y + 1LL);
        if (row.to < row.from)
            continue;
        // Interior: inside both neighbour rows and not an end of this row.
        const int32_t innerFrom = std::max({row.from + 1, above.from, below.from});
        const int32_t innerTo = std::min({row.to - 1, above.to, below.to});
        if (above.to < above.from || below.to < below.from || innerTo < innerFrom) {
            fillClipped({row.from, y, row.to + 1, y + 1}, penColour_);
            continue;
        }
        fillClipped({row.from, y, innerFrom, y + 1}, penColour_);
        fillClipped({innerTo + 1, y, row.to + 1, y + 1}, penColour_);
        if (brushStyle_ == BrushStyle::Solid)
            fillClipped({innerFrom, y, innerTo + 1, y + 1}, brushColour_);
    }
    endShape();
}

// ==================================================== pixels, pictures

void Canvas::setPixel(int32_t x, int32_t y, TColor colour)
{
    if (!usable())
        return;
    uint8_t b, g, r;
    channels(colour, b, g, r);
    TRect touched{};
    plot(x, y, b, g, r, bounds(), touched);
    report(touched);
}

TColor Canvas::pixel(int32_t x, int32_t y) const
{
    // The clip does not limit reading, only the surface does. A packed colour is never negative,
    // so -1 stays distinct.
    if (!usable() || x < 0 || y < 0 || x >= surface_->width || y >= surface_->height)
        return -1;
    const uint8_t* p = surface_->row(y) + x * 3;
    return p[2] | (p[1] << 8) | (p[0] << 16);
}

void Canvas::draw(int32_t x, int32_t y, const PixelSurface& source)
{
    if (!usable() || source.isEmpty())
        return;
    const TRect r = intersect({x, y, x + source.width, y + source.height}, bounds());
    if (isEmpty(r))
        return;
    const size_t bytes = static_cast<size_t>(r.Right - r.Left) * 3;
    // Subtracting x and y turns a canvas position back into a source one: with x = -4 and r.Left =
    // 0, copying starts at source column 4.
    for (int32_t row = r.Top; row < r.Bottom; ++row)
        std::memmove(surface_->row(row) + r.Left * 3, source.row(row - y) + (r.Left - x) * 3, bytes);
    report(r);
}

// ================================================================ text

int32_t Canvas::textWidth(const AnsiString& text)
{
    return font()->textWidth(text);
}

int32_t Canvas::textHeight(const AnsiString& text)
{
    (void)text; // every line of a font is as high as its cell
    CachedFont* f = font();
    return f->ascent + f->descent;
}

void Canvas::textOut(int32_t x, int32_t y, const AnsiString& text)
{
    CachedFont* f = font();
    const int32_t width = f->textWidth(text);
    // Set before the early return, so the pen advances by the text's width even if nothing is
    // drawn. penY_ stays at the top of the cell, not at the baseline.
    penX_ = x + width;
    penY_ = y;
    if (!usable() || text.empty())
        return;
    const TRect area = bounds();
    TRect touched{};
    beginShape();
    if (!textTransparent_ && brushStyle_ == BrushStyle::Solid)
        fillClipped({x, y, x + width, y + f->ascent + f->descent}, brushColour_);
    uint8_t cb, cg, cr;
    channels(fontColour_, cb, cg, cr);
    const int32_t baseline = y + f->ascent;
    int32_t penX = x;
    for (char c : text) {
        // The cast keeps characters above 127 from becoming negative where char is signed.
        const plat::GlyphImage& g = f->glyph(static_cast<uint8_t>(c));
        const int32_t gx = penX + g.left, gy = baseline - g.top;
        // The advance must precede the continue below, so that blank or clipped glyphs still take
        // up their width.
        penX += g.advance;
        const TRect box = intersect({gx, gy, gx + g.width, gy + g.rows}, area);
        // A glyph whose coverage holds fewer than width times rows bytes is skipped, as the loop
        // would read past its end.
        if (isEmpty(box) || g.coverage.size() < static_cast<size_t>(g.width) * g.rows)
            continue;
        for (int32_t py = box.Top; py < box.Bottom; ++py) {
            const uint8_t* cov = g.coverage.data() + static_cast<size_t>(py - gy) * g.width;
            uint8_t* p = surface_->row(py) + box.Left * 3;
            for (int32_t px = box.Left; px < box.Right; ++px, p += 3) {
                const uint32_t a = cov[px - gx];
                if (a == 0)
                    continue;
                if (a == 255) {
                    p[0] = cb;
                    p[1] = cg;
                    p[2] = cr;
                } else {
                    // Adding 127 rounds to nearest: colour 10 at coverage 250 over 0 is 2500 /
                    // 255, about 9.8, and gives 10 where truncation would give 9.
                    p[0] = static_cast<uint8_t>((cb * a + p[0] * (255 - a) + 127) / 255);
                    p[1] = static_cast<uint8_t>((cg * a + p[1] * (255 - a) + 127) / 255);
                    p[2] = static_cast<uint8_t>((cr * a + p[2] * (255 - a) + 127) / 255);
                }
            }
        }
        if (isEmpty(touched))
            touched = box;
        else
            touched = {std::min(touched.Left, box.Left), std::min(touched.Top, box.Top),
                       std::max(touched.Right, box.Right), std::max(touched.Bottom, box.Bottom)};
    }
    // Still inside the shape, so the glyph area joins the background cell and the sink gets one
    // rectangle.
    report(touched);
    endShape();
}
