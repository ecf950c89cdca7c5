// One key press as the engine makes it: mark the key down, then a drawing
// pass without force that repaints the key's neighbourhood and copies those
// regions onto a window-sized picture.
#include "keyboard/PianoKeyboard.h"

#include <benchmark/benchmark.h>

namespace {

struct NullSink : DirtySink {
    int64_t rects = 0;
    void markDirty(const TRect&) override { ++rects; }
};

void keyChange(benchmark::State& state, int32_t key)
{
    PianoKeyboard kb;
    kb.build(6, 20, 0x303030, false);
    Limage window;
    window.create(980, 290);
    NullSink sink;
    Canvas canvas(&window.surface(), &sink);
    kb.draw(&canvas, true, 38, 140);
    sink.rects = 0;

    // Every iteration changes the key: a press, then a release.
    bool down = false;
    for (auto _ : state) {
        down = !down;
        if (down)
            kb.setKeyDown(key);
        else
            kb.setKeyUp(key);
        kb.draw(&canvas, false, 38, 140);
    }
    benchmark::DoNotOptimize(sink.rects);
    state.counters["regions"] = benchmark::Counter(static_cast<double>(sink.rects), benchmark::Counter::kAvgIterations);
}

// C: two white and two black keys repainted; E: the white key with a black
// key on its left and a white one to its right.
void BM_KeyPressWhiteC(benchmark::State& state)
{
    keyChange(state, 36);
}
void BM_KeyPressWhiteE(benchmark::State& state)
{
    keyChange(state, 40);
}
void BM_KeyPressBlack(benchmark::State& state)
{
    keyChange(state, 37);
}

void BM_ForcedDrawWholeKeyboard(benchmark::State& state)
{
    PianoKeyboard kb;
    kb.build(6, 20, 0x303030, false);
    Limage window;
    window.create(980, 290);
    Canvas canvas(&window.surface());
    for (auto _ : state)
        kb.draw(&canvas, true, 38, 140);
}

} // namespace

BENCHMARK(BM_KeyPressWhiteC);
BENCHMARK(BM_KeyPressWhiteE);
BENCHMARK(BM_KeyPressBlack);
BENCHMARK(BM_ForcedDrawWholeKeyboard);
