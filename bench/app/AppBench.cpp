// The engine's costs on the headless backend: a computer key pressed and
// released (note out, key drawn onto the window), the idle service turn the
// main loop runs every few milliseconds, and composing the whole panel (the
// White Model switch).
#include "app/Program.h"
#include "app/Wmain.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The program laid out in a folder of its own; removed again afterwards.
struct LaidOut {
    LaidOut()
    {
        folder = std::filesystem::temp_directory_path() / ("kelvara-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        headless::reset();
        headless::setProgramFolder(folder.string());
        headless::setMidiDevices({"Bench Synth"});
        program = std::make_unique<Program>();
        program->createForms();
        Fmain->stopTimer();
        Fmain->show();
        program->synth.buildLayout(Fmain);
        program->synth.drawKeyboard(false);
    }
    ~LaidOut()
    {
        program.reset();
        headless::reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::unique_ptr<Program> program;
};

void BM_KeyPressAndRelease(benchmark::State& state)
{
    LaidOut app;
    MidiSynth& synth = app.program->synth;
    for (auto _ : state) {
        synth.keyDown('R');
        synth.keyUp('R');
        headless::clearMidiLog();
    }
}
BENCHMARK(BM_KeyPressAndRelease);

void BM_IdlePoll(benchmark::State& state)
{
    LaidOut app;
    MidiSynth& synth = app.program->synth;
    synth.keyDown('R'); // one held note in the list
    for (auto _ : state)
        synth.poll();
}
BENCHMARK(BM_IdlePoll);

void BM_RebuildLayout(benchmark::State& state)
{
    LaidOut app;
    MidiSynth& synth = app.program->synth;
    for (auto _ : state)
        synth.rebuildLayout();
}
BENCHMARK(BM_RebuildLayout)->Unit(benchmark::kMillisecond);

} // namespace
