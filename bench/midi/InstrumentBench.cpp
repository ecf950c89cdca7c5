// Instrument::poll runs on every turn of the main loop (about every 3 ms);
// with nothing due it must cost next to nothing.
#include "midi/Instrument.h"
#include "midi/MidiPort.h"
#include "midi/StepControl.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>

namespace {

void setUpPort()
{
    closeOutput();
    headless::reset();
    headless::setMidiDevices({"Synth"});
    openOutput(0);
}

void BM_PollNothingDue(benchmark::State& state)
{
    setUpPort();
    StepControl timing;
    Instrument instrument(0, -1);
    instrument.active = true;
    for (auto _ : state) {
        instrument.poll();
        benchmark::DoNotOptimize(instrument.notes.top);
    }
    closeOutput();
}
BENCHMARK(BM_PollNothingDue);

// Ten keys held down: every note has started and none has an end.
void BM_PollTenHeldNotes(benchmark::State& state)
{
    setUpPort();
    StepControl timing;
    Instrument instrument(0, -1);
    instrument.active = true;
    for (int32_t key = 0; key < 10; ++key)
        instrument.playKey(key * 3, 100);
    headless::clearMidiLog();
    for (auto _ : state) {
        instrument.poll();
        benchmark::DoNotOptimize(instrument.notes.top);
    }
    if (!headless::midiLog().empty() || instrument.notes.count() != 10)
        state.SkipWithError("poll sent something or lost a note");
    closeOutput();
}
BENCHMARK(BM_PollTenHeldNotes);

} // namespace
