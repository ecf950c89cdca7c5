// The present pass at each pixel scale: the whole main window, and the
// rectangle of one piano key as a key press repaints it, enlarged from the
// 980 x 290 picture into window memory of the X display's 32-bit layout (the
// SDL backend's usual case) and into a 24-bit one (Windows' DIB section).
// The system's own copy to the screen is not part of it.
#include "platform/Form.h"
#include "platform/core/Core.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32_t windowWidth = 980;
constexpr int32_t windowHeight = 290;
// A white key with its black neighbours' edges, as a key press marks it.
constexpr TRect keyRect{500, 141, 521, 281};

// Window memory of the window's size at the scale; showing does nothing.
struct MemoryWindow : plat::core::Presenter {
    explicit MemoryWindow(int32_t s, int32_t bytesPerPixel)
        : width(windowWidth * s), height(windowHeight * s), pitch((width * bytesPerPixel + 3) & ~3),
          bytes(bytesPerPixel), pixels(static_cast<size_t>(pitch) * height)
    {
    }
    bool screenPixels(plat::Form&, plat::core::ScreenPixels& screen) override
    {
        screen = {pixels.data(), width, height, pitch, bytes};
        return true;
    }
    void show(plat::Form&, const std::vector<TRect>& rects) override { shown += rects.size(); }

    int32_t width, height, pitch, bytes;
    std::vector<uint8_t> pixels;
    size_t shown = 0;
};

void present(benchmark::State& state, const TRect& dirty)
{
    const auto s = static_cast<int32_t>(state.range(0));
    const auto bytesPerPixel = static_cast<int32_t>(state.range(1));
    headless::reset();
    headless::setScale(s);
    plat::Form form(plat::FormKind::Main);
    form.setClientSize(windowWidth, windowHeight);
    const PixelSurface* picture = form.surface();
    for (int32_t y = 0; y < windowHeight; ++y)
        std::memset(picture->row(y), y & 0xFF, static_cast<size_t>(windowWidth) * 3);
    MemoryWindow window(s, bytesPerPixel);
    for (auto _ : state) {
        form.markDirty(dirty);
        plat::core::present(form, window);
        form.state().dirty.clear();
        benchmark::DoNotOptimize(window.pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dirty.Right - dirty.Left) *
                            (dirty.Bottom - dirty.Top) * s * s * bytesPerPixel);
    headless::reset();
}

void presentWholeWindow(benchmark::State& state)
{
    present(state, {0, 0, windowWidth, windowHeight});
}
void presentOneKey(benchmark::State& state)
{
    present(state, keyRect);
}

// Arguments: scale, bytes per screen pixel.
BENCHMARK(presentWholeWindow)->ArgsProduct({{1, 2, 3}, {4, 3}});
BENCHMARK(presentOneKey)->ArgsProduct({{1, 2, 3}, {4, 3}});

} // namespace
