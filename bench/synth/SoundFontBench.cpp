// soundfont_bench: the render cost of our SoundFont synthesiser against
// FluidSynth's (the library, in the same run: same SoundFont, rate, notes
// and buffer), and the private memory our engine takes while five
// instruments of FluidR3 play. Run by hand:
//   build/test/bench/soundfont_bench
// KELVARA_BENCH_SOUNDFONT names another SoundFont for the render cost.
#include "platform/MappedFile.h"
#include "platform/synth/soundfont/SoundFontSynth.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int rate = 48000;
constexpr int bufferFrames = 256;
// One iteration: the notes struck, then a second of sound rendered.
constexpr int buffersPerIteration = rate / bufferFrames;
constexpr int wantedVoices = 64;
constexpr const char* fluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

std::string renderFont()
{
    const char* chosen = std::getenv("KELVARA_BENCH_SOUNDFONT");
    return chosen && *chosen ? chosen : fluidR3;
}

// FluidSynth as our Linux build sets it up: dry, its default 4-point
// interpolation, one thread, no locks of its own (ours takes none either).
struct Fluid {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    Fluid(const std::string& font)
    {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        fluid_settings_setnum(settings, "synth.gain", 1.25);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setint(settings, "synth.threadsafe-api", 0);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth(settings);
        if (fluid_synth_sfload(synth, font.c_str(), 1) < 0) {
            delete_fluid_synth(synth);
            synth = nullptr;
        }
    }
    ~Fluid()
    {
        if (synth)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
};

// Piano keys from the middle outwards until FluidSynth sounds 64 voices
// (a key of a stereo piano takes two): both engines then strike these.
const std::vector<int>& pianoKeys()
{
    static std::vector<int> keys = [] {
        std::vector<int> k;
        Fluid f(renderFont());
        if (!f.synth)
            return k;
        for (int i = 0; i < 88 && fluid_synth_get_active_voice_count(f.synth) < wantedVoices; ++i) {
            int key = 60 + (i % 2 ? -(i + 1) / 2 : i / 2);
            fluid_synth_noteon(f.synth, 0, key, 100);
            k.push_back(key);
            std::vector<float> sink(2 * bufferFrames);
            fluid_synth_write_float(f.synth, bufferFrames, sink.data(), 0, 2, sink.data(), 1, 2);
        }
        return k;
    }();
    return keys;
}

void BM_OurPianoVoices(benchmark::State& state)
{
    plat::MappedFile file;
    sf2::SoundFontSynth synth;
    std::string error;
    if (!file.open(renderFont()) || !synth.load(file.data(), file.size(), error) || pianoKeys().empty()) {
        state.SkipWithError("no SoundFont");
        return;
    }
    synth.setSampleRate(rate);
    std::vector<float> out(2 * bufferFrames);
    for (auto _ : state) {
        state.PauseTiming();
        synth.reset();
        for (int key : pianoKeys())
            synth.handleMessage(static_cast<uint32_t>(0x90 | key << 8 | 100 << 16));
        state.ResumeTiming();
        for (int b = 0; b < buffersPerIteration; ++b) {
            synth.render(out.data(), bufferFrames);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["keys"] = static_cast<double>(pianoKeys().size());
}
BENCHMARK(BM_OurPianoVoices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FluidSynthPianoVoices(benchmark::State& state)
{
    Fluid f(renderFont());
    if (!f.synth || pianoKeys().empty()) {
        state.SkipWithError("no SoundFont");
        return;
    }
    std::vector<float> out(2 * bufferFrames);
    double voices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A system reset would leave its ended voices counted; sounds off
        // and one buffer free them.
        fluid_synth_all_sounds_off(f.synth, -1);
        fluid_synth_write_float(f.synth, bufferFrames, out.data(), 0, 2, out.data(), 1, 2);
        for (int key : pianoKeys())
            fluid_synth_noteon(f.synth, 0, key, 100);
        state.ResumeTiming();
        for (int b = 0; b < buffersPerIteration; ++b) {
            fluid_synth_write_float(f.synth, bufferFrames, out.data(), 0, 2, out.data(), 1, 2);
            benchmark::DoNotOptimize(out.data());
            // A few buffers in, once the voices the reset ended are gone.
            if (b == 4)
                voices = fluid_synth_get_active_voice_count(f.synth);
        }
    }
    state.counters["voices"] = voices;
}
BENCHMARK(BM_FluidSynthPianoVoices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Private memory of this process in KiB (Linux), mapped file pages that
// were read included: what playing costs beyond the shared libraries.
double privateKiB()
{
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    double kib = 0;
    while (std::getline(in, line)) {
        unsigned long v = 0;
        if (std::sscanf(line.c_str(), "Private_Clean: %lu kB", &v) == 1 ||
            std::sscanf(line.c_str(), "Private_Dirty: %lu kB", &v) == 1)
            kib += static_cast<double>(v);
    }
    return kib;
}

// Five instruments of FluidR3 over their whole keyboard, so every sample
// they use is read: the process's private memory after, and what loading
// and playing added.
void BM_MemoryFiveInstruments(benchmark::State& state)
{
    double before = privateKiB(), after = 0;
    for (auto _ : state) {
        plat::MappedFile file;
        sf2::SoundFontSynth synth;
        std::string error;
        if (!file.open(fluidR3) || !synth.load(file.data(), file.size(), error)) {
            state.SkipWithError("no FluidR3_GM.sf2");
            return;
        }
        synth.setSampleRate(rate);
        const int programs[5] = {0, 19, 48, 56, 33}; // piano, organ, strings, trumpet, bass
        std::vector<float> out(2 * bufferFrames);
        for (int c = 0; c < 5; ++c)
            synth.handleMessage(static_cast<uint32_t>(0xC0 | c | programs[c] << 8));
        for (int key = 21; key <= 108; ++key) {
            for (int c = 0; c < 5; ++c)
                for (int velocity : {40, 100, 127})
                    synth.handleMessage(static_cast<uint32_t>(0x90 | c | key << 8 | velocity << 16));
            for (int b = 0; b < 8; ++b)
                synth.render(out.data(), bufferFrames);
            for (int c = 0; c < 5; ++c)
                synth.handleMessage(static_cast<uint32_t>(0x80 | c | key << 8));
        }
        after = privateKiB();
    }
    state.counters["private_MiB"] = after / 1024;
    state.counters["added_MiB"] = (after - before) / 1024;
}
BENCHMARK(BM_MemoryFiveInstruments)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
