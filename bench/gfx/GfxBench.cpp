// The drawing toolkit's hot paths at the sizes the program uses: the whole
// 980 x 290 window picture, one label, one button.
#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/ScControls.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t windowWidth = 980;
constexpr int32_t windowHeight = 290;

// Drops the canvas's dirty rectangles, so drawOneButton times the drawing alone, with no repaint
// bookkeeping behind it.
struct NoDirt : DirtySink {
    void markDirty(const TRect&) override {}
};

void fillWindowPicture(benchmark::State& state)
{
    Limage p;
    p.create(windowWidth, windowHeight);
    TColor c = 0;
    for (auto _ : state) {
        p.fill(c++);
        // Handing one pixel to the benchmark library makes the picture count as used, so the
        // compiler cannot discard the fill.
        benchmark::DoNotOptimize(p.rows[100][300]);
    }
}
BENCHMARK(fillWindowPicture);

void canvasFillRectWindowPicture(benchmark::State& state)
{
    Limage p;
    p.create(windowWidth, windowHeight);
    for (auto _ : state) {
        p.canvas().setBrushColour(static_cast<TColor>(state.iterations()));
        p.canvas().fillRect({0, 0, windowWidth, windowHeight});
        benchmark::DoNotOptimize(p.rows[100][300]);
    }
}
BENCHMARK(canvasFillRectWindowPicture);

void blitBlendWindowPicture(benchmark::State& state)
{
    Limage source, dest;
    source.create(windowWidth, windowHeight);
    dest.create(windowWidth, windowHeight);
    gradientFill(source.canvas(), 0, 0, windowWidth - 1, windowHeight - 1, 0x202020, 0xF0E0D0, 1);
    // Painted once, outside the timed loop: each pass blends onto the result of the pass before,
    // not onto fresh grey.
    dest.fill(0xC0C0C0);
    for (auto _ : state) {
        blitBlend(source, dest, 0, 0, MultiplyTable);
        benchmark::DoNotOptimize(dest.rows[100][300]);
    }
}
BENCHMARK(blitBlendWindowPicture);

void cachedLabel(benchmark::State& state)
{
    Limage p;
    p.create(200, 40);
    p.fill(0xC0C0C0);
    Canvas& c = p.canvas();
    c.setFontHeight(-11);
    c.setTextTransparent(true);
    c.textOut(10, 10, "Transpose"); // fills the glyph cache
    for (auto _ : state) {
        c.textOut(10, 10, "Transpose");
        benchmark::DoNotOptimize(p.rows[15][60]);
    }
}
BENCHMARK(cachedLabel);

void drawOneButton(benchmark::State& state)
{
    Limage target, window;
    target.create(windowWidth, windowHeight);
    window.create(windowWidth, windowHeight);
    NoDirt sink;
    Canvas windowCanvas(&window.surface(), &sink);
    // The control context outlives this function, and the next lines point it at locals. The copy
    // is put back after the loop; otherwise the context would keep pointers to pictures that no
    // longer exist.
    const ControlContext saved = controlContext();
    controlContext().targetImage = &target;
    controlContext().windowCanvas = &windowCanvas;
    controlContext().drawingEnabled = 1;
    ScControls controls;
    bool sustain = true;
    ScButton& b = controls.addButton();
    b.setupToggleButton(375, 101, 56, 19, "", &sustain);
    // The argument is 0 or 1, so the benchmark runs twice and times the released and the pressed
    // look separately.
    b.pressed = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        drawButton(b);
        // Pixel 400 of row 110, three bytes to a pixel, falls on the button set up at 375, 101.
        benchmark::DoNotOptimize(window.rows[110][400 * 3]);
    }
    controlContext() = saved;
}
BENCHMARK(drawOneButton)->Arg(0)->Arg(1)->ArgName("pressed");

} // namespace
