// The SoundFont engine on a tiny font built in memory: damaged files are
// refused or played safely, and the channel messages do what General MIDI
// says (pitch, bend range, sustain, notes off, exclusive classes, stealing).
// Runs everywhere the engine does (Linux, and Windows under Wine).
#include "platform/synth/soundfont/SoundFontSynth.h"
#include "TinySoundFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Plays a tiny in-memory SoundFont through the engine and judges what comes out by its level, its
// pitch or whether it stays within bounds. Each test builds the font bytes, loads them through a
// player, sends packed MIDI messages and then renders. Messages take effect between renders, so
// the length of each render sets when the next message lands. The damage tests corrupt or shorten
// the bytes before loading; the playing tests compare levels and frequencies with expected values.
constexpr int rate = 48000;

// Packs the status into the low byte and the data bytes above it: msg(0x90, 69, 100) gives
// 0x644590.
uint32_t msg(int status, int d1 = 0, int d2 = 0)
{
    return static_cast<uint32_t>(status | d1 << 8 | d2 << 16);
}

// The file bytes are declared before the synth and so destroyed after it; any pointer the engine
// keeps into them stays valid for its lifetime.
struct Player {
    std::vector<uint8_t> file;
    sf2::SoundFontSynth synth;
    std::string error;
    bool loaded = false;

    // A refused file does not throw: loaded stays false and error holds the reason, so a test can
    // still send messages to the unloaded engine.
    explicit Player(std::vector<uint8_t> bytes) : file(std::move(bytes))
    {
        synth.setSampleRate(rate);
        loaded = synth.load(file.data(), file.size(), error);
    }
    // Returns interleaved stereo and continues where the last call stopped, so times measured in
    // the result count from this call. Half a second is 24000 frames: 72 pieces of 333 and a last
    // one of 24.
    std::vector<float> render(double seconds)
    {
        std::vector<float> out(2 * static_cast<size_t>(seconds * rate));
        // Odd-sized pieces: the engine's blocks must not show through.
        size_t at = 0;
        while (at < out.size() / 2) {
            size_t n = std::min<size_t>(333, out.size() / 2 - at);
            synth.render(out.data() + 2 * at, n);
            at += n;
        }
        return out;
    }
};

// Takes the mean square over both channels together, so a full-scale sine reads about -3 dB. The
// huge default end is clamped to the buffer.
double rmsDb(const std::vector<float>& s, double from = 0, double to = 1e9)
{
    size_t a = static_cast<size_t>(from * rate) * 2, b = std::min(s.size(), static_cast<size_t>(to * rate) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    // The tiny term turns pure silence, or an empty range, into -300 dB instead of minus infinity.
    return 10 * std::log10(sum / std::max<size_t>(1, b - a) + 1e-30);
}

// Also rejects finite samples beyond 4.0, about 12 dB over full scale, so a runaway filter or bad
// sample read fails too.
bool allFinite(const std::vector<float>& s)
{
    for (float x : s)
        if (!std::isfinite(x) || std::fabs(x) > 4.0f)
            return false;
    return true;
}

// Frequency of the left channel from its rising zero crossings over
// [from, to): exact enough for the tiny font's pure sine.
double frequency(const std::vector<float>& s, double from, double to)
{
    long first = -1, last = -1, count = 0;
    for (long i = static_cast<long>(from * rate); i + 1 < static_cast<long>(to * rate); ++i) {
        // Equality on one side only: a sample lying exactly on zero is counted once.
        if (s[2 * i] <= 0 && s[2 * i + 2] > 0) {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    }
    // N crossings enclose N - 1 periods: 176 crossings spread over 19091 frames give 175 * 48000 /
    // 19091, about 440 Hz. With fewer than two it returns 0, which cents() turns into minus
    // infinity, so a silent note fails the pitch check.
    return count > 1 ? (count - 1) * static_cast<double>(rate) / static_cast<double>(last - first) : 0;
}

double cents(double hz, double reference)
{
    return 1200 * std::log2(hz / reference);
}

// ---- damaged files ----------------------------------------------------------

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* reason; // a part of the refusal; nullptr: loads and plays safely
};

// Little-endian, as RIFF stores its numbers. Callers pass the chunk's offset plus 4 to skip the
// four-letter id and overwrite the size.
void putU32(std::vector<uint8_t>& f, long at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(SoundFontFile, DamagedFilesAreRefusedWithAReasonOrPlaySafely)
{
    // Replaces the whole file with one built from the shape. The shape is captured by value
    // because the returned function outlives this call.
    auto shaped = [](TinyFontShape s) { return [s](std::vector<uint8_t>& f) { f = buildTinySoundFont(s); }; };
    const Damage cases[] = {
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, "not a SoundFont 2 file"},
        {"a WAVE file", [](std::vector<uint8_t>& f) { std::memcpy(f.data() + 8, "WAVE", 4); },
         "not a SoundFont 2 file"},
        {"smpl longer than its list", [](std::vector<uint8_t>& f) { putU32(f, findChunk(f, "smpl") + 4, 1u << 30); },
         "sdta"},
        {"phdr longer than its list", [](std::vector<uint8_t>& f) { putU32(f, findChunk(f, "phdr") + 4, 1u << 30); },
         "pdta"},
        {"igen of a size no record has", [](std::vector<uint8_t>& f) { putU32(f, findChunk(f, "igen") + 4, 7); },
         "pdta"},
        {"no pdta", [](std::vector<uint8_t>& f) { std::memcpy(f.data() + findChunk(f, "pdta"), "xxxx", 4); },
         "pdta: missing"},
        {"compressed (version 3)", shaped({.ifilMajor = 3}), "compressed SoundFont (.sf3"},
        {"compressed sample type", shaped({.sampleType = 0x11}), "compressed SoundFont (.sf3"},
        {"sample index past the table", shaped({.sampleIdInZone = 7}), "sample past the table"},
        {"instrument index past the table", shaped({.instrumentInZone = 9}), "instrument past the table"},
        {"zero-length sample", shaped({.sampleStart = 500, .sampleEnd = 500}), nullptr},
        {"sample past the data", shaped({.sampleEnd = 99999}), nullptr},
        {"loop past the sample's end", shaped({.loopStart = 950, .loopEnd = 5000}), nullptr},
        {"loop before the sample, reversed", shaped({.sampleStart = 200, .loopStart = 800, .loopEnd = 10}), nullptr},
        {"loop of one frame", shaped({.loopStart = 400, .loopEnd = 401}), nullptr},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = buildTinySoundFont();
        c.apply(file);
        Player p(file);
        if (c.reason) {
            EXPECT_FALSE(p.loaded);
            EXPECT_NE(p.error.find(c.reason), std::string::npos) << p.error;
        } else {
            ASSERT_TRUE(p.loaded) << p.error;
        }
        // Sent even after a refusal: an engine whose load failed must still accept notes and
        // render bounded output. The keys lie far apart to stretch the sample both ways, from a
        // sixteenth of key 69's pitch to about 9.5 times it.
        for (int key : {21, 69, 108})
            p.synth.handleMessage(msg(0x90, key, 127));
        p.synth.handleMessage(msg(0x99, 46, 127));
        std::vector<float> out = p.render(0.3);
        EXPECT_TRUE(allFinite(out));
    }
}

TEST(SoundFontFile, EveryTruncationIsRefusedOrPlaysSafely)
{
    std::vector<uint8_t> whole = buildTinySoundFont();
    for (size_t n = 0; n < whole.size(); ++n) {
        // A copy of exactly n bytes, so that a read past it is caught by the
        // address sanitiser.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(n));
        Player p(part);
        if (!p.loaded) {
            // A cut file may still load, but a refusal must say why.
            EXPECT_FALSE(p.error.empty()) << n;
            continue;
        }
        p.synth.handleMessage(msg(0x90, 69, 100));
        // Kept short because the loop repeats for every possible length.
        EXPECT_TRUE(allFinite(p.render(0.05))) << n;
    }
}

// ---- playing ----------------------------------------------------------------

TEST(SoundFontSynth, KeysAndPitchBendSoundAtTheirPitch)
{
    Player p(buildTinySoundFont());
    ASSERT_TRUE(p.loaded) << p.error;
    struct Case {
        int key;
        std::vector<uint32_t> before; // controller messages first
        double hz;
    };
    // The bend's range counts as FluidSynth counts it: 12700 cents times
    // semitones / 128, so 2 semitones are 198.4 cents.
    const Case cases[] = {
        {69, {}, 440.0},
        {81, {}, 880.0},
        {57, {}, 220.0},
        {69, {msg(0xE0, 127, 127)}, 440.0 * std::exp2((2 * 16383.0 / 16384 - 1) * 2 * 12700.0 / 128 / 1200)},
        {69,
         {msg(0xB0, 101, 0), msg(0xB0, 100, 0), msg(0xB0, 6, 12), msg(0xE0, 0, 0)},
         440.0 * std::exp2(-12 * 12700.0 / 128 / 1200)},
    };
    // One player serves all cases, so the reset must clear the previous bend and range. In the
    // last case, controllers 101 and 100 select the bend range before 6 sets it to 12; the full
    // downward bend is then 1190.6 cents, about 221.2 Hz.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        p.synth.reset();
        for (uint32_t m : c.before)
            p.synth.handleMessage(m);
        p.synth.handleMessage(msg(0x90, c.key, 100));
        std::vector<float> out = p.render(0.5);
        // Skips the first 0.1 s, so the note's start does not disturb the count.
        EXPECT_NEAR(cents(frequency(out, 0.1, 0.5), c.hz), 0.0, 1.0);
    }
}

TEST(SoundFontSynth, SustainPedalAndNotesOffEndTheNotesTheyShould)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> afterNote; // sent 0.1 s into the note
        bool soundsAfter;                // 0.3 s later
    };
    const Case cases[] = {
        {"note off", {msg(0x80, 69)}, false},
        {"note on at velocity 0", {msg(0x90, 69, 0)}, false},
        {"pedal down, note off", {msg(0xB0, 64, 127), msg(0x80, 69)}, true},
        {"pedal down, note off, pedal up", {msg(0xB0, 64, 127), msg(0x80, 69), msg(0xB0, 64, 0)}, false},
        {"all notes off", {msg(0xB0, 123, 0)}, false},
        {"all sound off", {msg(0xB0, 120, 0)}, false},
        {"all notes off on another channel", {msg(0xB1, 123, 0)}, true},
        {"volume to zero", {msg(0xB0, 7, 0)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh player for each case, so no pedal or volume setting carries over.
        Player p(buildTinySoundFont());
        p.synth.handleMessage(msg(0x90, 69, 100));
        p.render(0.1);
        for (uint32_t m : c.afterNote)
            p.synth.handleMessage(m);
        std::vector<float> out = p.render(0.4);
        // Compares the audible flag with the expectation, so a note that dies too early fails just
        // like one that hangs.
        EXPECT_EQ(rmsDb(out, 0.3, 0.4) > -60, c.soundsAfter) << rmsDb(out, 0.3, 0.4);
    }
}

TEST(SoundFontSynth, ClosedHiHatCutsTheOpenOne)
{
    Player open(buildTinySoundFont()), cut(buildTinySoundFont());
    for (Player* p : {&open, &cut})
        p->synth.handleMessage(msg(0x99, 46, 100));
    open.render(0.1);
    cut.render(0.1);
    cut.synth.handleMessage(msg(0x99, 42, 100));
    // Released before any frame is rendered, so the level measured later is not that of a closed
    // hi-hat still held down.
    cut.synth.handleMessage(msg(0x89, 42, 0));
    std::vector<float> a = open.render(0.5), b = cut.render(0.5);
    EXPECT_LT(rmsDb(b, 0.3, 0.5), rmsDb(a, 0.3, 0.5) - 20);
}

TEST(SoundFontSynth, AHeldKeyKeepsItsVoiceWhenManyNotesFollow)
{
    // Timecents are 1200 per doubling: 2400 gives 2^2 seconds.
    Player p(buildTinySoundFont({.releaseTimecents = 2400})); // 4 s releases
    p.synth.handleMessage(msg(0x90, 69, 100));
    // Far more notes than voices on channel 2, each released at once: the
    // released ones are given up, never the held key.
    for (int i = 0; i < 300; ++i) {
        p.synth.handleMessage(msg(0x91, 45, 100));
        p.synth.handleMessage(msg(0x81, 45));
        // About 96 frames a note, so all 300 start within 0.6 s, well inside the 4 s release, and
        // the released voices pile up.
        p.render(0.002);
    }
    // Silences channel 2, leaving the held key alone to be measured.
    p.synth.handleMessage(msg(0xB1, 120, 0));
    std::vector<float> out = p.render(0.3);
    EXPECT_GT(rmsDb(out, 0.1, 0.3), -40);
    // Level alone could come from a leftover key 45 at 110 Hz; the pitch shows it is the held key.
    EXPECT_NEAR(cents(frequency(out, 0.1, 0.3), 440.0), 0.0, 2.0);
}

TEST(SoundFontSynth, SilentWithoutASoundFontAndAfterReset)
{
    sf2::SoundFontSynth synth;
    synth.setSampleRate(44100);
    synth.handleMessage(msg(0x90, 60, 100));
    // Filled with ones, so the render must write the zeros itself, not leave the buffer untouched.
    std::vector<float> out(2000, 1.0f);
    synth.render(out.data(), 1000);
    for (float x : out)
        ASSERT_EQ(x, 0.0f);

    Player p(buildTinySoundFont());
    p.synth.handleMessage(msg(0x90, 69, 100));
    p.render(0.05);
    p.synth.reset();
    std::vector<float> after = p.render(0.05);
    // Measured from the first frame after the reset, so a release tail would fail.
    EXPECT_LT(rmsDb(after), -120);
}

} // namespace
