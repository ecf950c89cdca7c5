// Saving a full capture (500,000 messages, hours of fast playing) as the
// Piano menu and F9 do: the file built and written into a music folder on
// the real file system. It runs on the main loop, so its time is how long
// the notes due meanwhile wait.
#include "app/Recordings.h"
#include "midi/MidiCapture.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

void fill(MidiCapture& capture)
{
    capture.restart(0);
    for (uint32_t i = 0; i < capture.capacity(); ++i) {
        const uint32_t pitch = 30 + i / 2 % 60;
        capture.record(0x90 | pitch << 8 | (i % 2 == 0 ? 100u : 0u) << 16, i * 7);
    }
}

void BM_SaveAFullCapture(benchmark::State& state)
{
    const std::filesystem::path music =
        std::filesystem::temp_directory_path() / ("kelvara-bench-music-" + std::to_string(::getpid()));
    headless::reset();
    headless::setUserMusicFolder(music.string());
    MidiCapture capture(performanceCapacity);
    for (auto _ : state) {
        state.PauseTiming();
        fill(capture);
        std::filesystem::remove_all(music);
        state.ResumeTiming();
        const SaveOutcome outcome = saveTake(capture, performanceCapacity * 7);
        if (!outcome.saved)
            state.SkipWithError(("not saved: " + outcome.reason).c_str());
    }
    std::filesystem::remove_all(music);
    headless::reset();
}
BENCHMARK(BM_SaveAFullCapture)->Unit(benchmark::kMillisecond);

} // namespace
