// What keeping a message costs on the send path: one store into the capture
// ring with the clock read, as MidiPort's send does, also once the ring is
// full and the oldest message goes for every new one.
#include "midi/MidiCapture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

uint32_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void BM_CaptureOneMessage(benchmark::State& state)
{
    MidiCapture capture(performanceCapacity);
    capture.restart(nowMs());
    const bool full = state.range(0) != 0;
    uint32_t i = 0;
    if (full)
        for (; i < performanceCapacity; ++i)
            capture.record(0x90 | (30 + i / 2 % 60) << 8 | (i % 2 == 0 ? 100u : 0u) << 16, nowMs());
    for (auto _ : state) {
        capture.record(0x90 | (30 + i / 2 % 60) << 8 | (i % 2 == 0 ? 100u : 0u) << 16, nowMs());
        ++i;
        if (!full && capture.size() == capture.capacity())
            capture.restart(nowMs());
    }
}
BENCHMARK(BM_CaptureOneMessage)->Arg(0)->Arg(1);

} // namespace
