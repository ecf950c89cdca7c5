// Our SoundFont synthesiser against FluidSynth, note by note: the same notes
// on the same SoundFont, rendered offline by the fluidsynth program (dry: no
// reverb, no chorus) and by our engine, then compared in pitch, loudness,
// release time and stereo balance, and the level of middle C against our
// Linux synthesiser's (FluidSynth at its gain there).
#include "AudioAnalysis.h"
#include "ChildProcess.h"
#include "platform/MappedFile.h"
#include "platform/synth/soundfont/SoundFontSynth.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int rate = 48000;
// The gain our Linux build gives FluidSynth (BuiltInSynth.cpp).
constexpr const char* linuxGain = "1.25";
constexpr const char* fontFolder = "/usr/share/sounds/sf2/";

struct Event {
    double time;
    uint32_t message;
};

uint32_t msg(int status, int d1 = 0, int d2 = 0)
{
    return static_cast<uint32_t>(status | d1 << 8 | d2 << 16);
}

// A format-0 MIDI file of the events (at most three bytes each), 960 ticks
// a second.
std::string midiFile(const std::vector<Event>& events)
{
    std::string track;
    auto varLen = [&](uint32_t v) {
        char buf[5];
        int n = 0;
        buf[n++] = static_cast<char>(v & 0x7F);
        while (v >>= 7)
            buf[n++] = static_cast<char>(0x80 | (v & 0x7F));
        while (n)
            track.push_back(buf[--n]);
    };
    uint32_t now = 0;
    for (const Event& e : events) {
        uint32_t tick = static_cast<uint32_t>(std::lround(e.time * 960));
        varLen(tick - now);
        now = tick;
        int status = e.message & 0xFF;
        track.push_back(static_cast<char>(status));
        track.push_back(static_cast<char>((e.message >> 8) & 0x7F));
        if ((status & 0xE0) != 0xC0)
            track.push_back(static_cast<char>((e.message >> 16) & 0x7F));
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    auto be = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i)
            s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    };
    // 480 ticks a quarter note at the default 120 a minute.
    return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" + be(static_cast<uint32_t>(track.size()), 4) +
           track;
}

struct Stereo {
    std::vector<float> left, right;
    double duration() const { return static_cast<double>(left.size()) / rate; }
};

Stereo split(const std::vector<float>& interleaved)
{
    Stereo s;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        s.left.push_back(interleaved[i]);
        s.right.push_back(interleaved[i + 1]);
    }
    return s;
}

Stereo renderOurs(const std::string& font, const std::vector<Event>& events, double seconds)
{
    plat::MappedFile file;
    if (!file.open(font))
        return {};
    sf2::SoundFontSynth synth;
    synth.setSampleRate(rate);
    std::string error;
    if (!synth.load(file.data(), file.size(), error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<float> out(2 * static_cast<size_t>(seconds * rate));
    size_t done = 0;
    auto renderTo = [&](size_t frame) {
        frame = std::min(frame, out.size() / 2);
        if (frame > done)
            synth.render(out.data() + 2 * done, frame - done);
        done = std::max(done, frame);
    };
    for (const Event& e : events) {
        renderTo(static_cast<size_t>(std::lround(e.time * rate)));
        synth.handleMessage(e.message);
    }
    renderTo(out.size() / 2);
    return split(out);
}

Stereo renderFluidSynth(const std::string& font, const std::vector<Event>& events, const std::string& folder)
{
    std::string mid = folder + "/notes.mid", raw = folder + "/fluid.raw";
    std::ofstream(mid, std::ios::binary) << midiFile(events);
    ChildOptions options;
    options.stderrFile = folder + "/fluid.log";
    ChildProcess fluid({"fluidsynth", "-ni", "-q", "-F", raw, "-T", "raw", "-O", "float", "-r", std::to_string(rate),
                        "-R", "0", "-C", "0", "-g", linuxGain, font, mid},
                       options);
    std::optional<int> code = fluid.waitExit(120000);
    if (!code || *code != 0) {
        ADD_FAILURE() << "fluidsynth: " << fluid.endState();
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return split(out);
}

double rms(const std::vector<float>& s, double from, double to)
{
    long a = std::max(0L, std::lround(from * rate)), b = std::min<long>(std::lround(to * rate), s.size());
    double sum = 0;
    for (long i = a; i < b; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return b > a ? std::sqrt(sum / (b - a)) : 0;
}

double db(double x)
{
    return 20 * std::log10(x + 1e-12);
}

std::vector<float> mono(const Stereo& s)
{
    std::vector<float> m(s.left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5f * (s.left[i] + s.right[i]);
    return m;
}

// The fundamental of [start, start + length) near the expected frequency
// (within a semitone and a half): the peak of the windowed spectrum, found
// on a coarse grid, then narrowed down to a hundredth of a cent.
double fundamentalNear(const std::vector<float>& s, long start, long length, double expected)
{
    if (start < 0 || start + length > static_cast<long>(s.size()))
        return 0;
    std::vector<double> x(static_cast<size_t>(length));
    for (long i = 0; i < length; ++i)
        x[i] = (0.5 - 0.5 * std::cos(2 * M_PI * i / (length - 1))) * s[start + i];
    auto power = [&](double hz) {
        // The phasor turned a step a sample rather than a cosine and a sine
        // each: the same sums, many times faster in a sanitiser's build.
        double w = 2 * M_PI * hz / rate, stepRe = std::cos(w), stepIm = std::sin(w);
        double re = 0, im = 0, pRe = 1, pIm = 0;
        for (long i = 0; i < length; ++i) {
            re += x[i] * pRe;
            im += x[i] * pIm;
            double t = pRe * stepRe - pIm * stepIm;
            pIm = pRe * stepIm + pIm * stepRe;
            pRe = t;
        }
        return re * re + im * im;
    };
    double bestCents = -150, best = -1;
    for (double c = -150; c <= 150; c += 5) {
        double p = power(expected * std::exp2(c / 1200));
        if (p > best) {
            best = p;
            bestCents = c;
        }
    }
    double lo = bestCents - 5, hi = bestCents + 5;
    const double g = 0.618033988749895;
    while (hi - lo > 0.01) {
        double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (power(expected * std::exp2(a / 1200)) > power(expected * std::exp2(b / 1200)))
            hi = b;
        else
            lo = a;
    }
    return expected * std::exp2((lo + hi) / 2 / 1200);
}

// One note of the table.
struct Note {
    const char* name;
    int channel, program, key, velocity;
    bool pitched; // melodic: pitch and release are compared
};

constexpr double noteSpacing = 2.5, noteLength = 1.0;

struct Measured {
    double onset = -1;      // seconds
    double hz = 0;          // fundamental
    double loudness = 0;    // dB, first 500 ms
    double balance = 0;     // dB, left over right
    double releaseTime = 0; // seconds from note-off to 20 dB down
    double peak = 0;        // dBFS
};

Measured measure(const Stereo& s, const std::vector<float>& mix, const Note& n, double start)
{
    Measured m;
    long from = std::lround(start * rate);
    long first = firstSoundFrame(mix, from, 1e-4f);
    if (first < 0 || first > from + rate / 2)
        return m;
    m.onset = static_cast<double>(first) / rate;
    m.loudness = db(std::hypot(rms(s.left, m.onset, m.onset + 0.5), rms(s.right, m.onset, m.onset + 0.5)));
    m.balance = db(rms(s.left, m.onset, m.onset + 0.5)) - db(rms(s.right, m.onset, m.onset + 0.5));
    for (long i = first; i < from + static_cast<long>(noteSpacing * rate) && i < static_cast<long>(mix.size()); ++i)
        m.peak = std::max(m.peak, static_cast<double>(std::max(std::fabs(s.left[i]), std::fabs(s.right[i]))));
    m.peak = db(m.peak);
    if (n.pitched) {
        double expected = 440.0 * std::exp2((n.key - 69) / 12.0);
        m.hz = fundamentalNear(mix, first + rate / 10, rate / 4, expected);
        double off = start + noteLength;
        double before = db(rms(mix, off - 0.05, off));
        for (double t = off; t < start + noteSpacing - 0.01; t += 0.002) {
            if (db(rms(mix, t, t + 0.01)) < before - 20) {
                m.releaseTime = t - off;
                break;
            }
        }
    }
    return m;
}

struct FontCase {
    const char* file;
    std::vector<int> velocities;
    bool systemDefault; // what our Linux build plays (Debian's default-GM.sf2)
};

void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.file;
}

class AgainstFluidSynth : public ::testing::TestWithParam<FontCase> {};

TEST_P(AgainstFluidSynth, SameNotesSoundAlike)
{
    const FontCase& fc = GetParam();
    std::string font = std::string(fontFolder) + fc.file;
    if (!std::ifstream(font) || !ChildProcess({"fluidsynth", "--version"}).waitExit(10000))
        GTEST_SKIP() << "needs fluidsynth and " << font;
    const Note notes[] = {
        {"piano", 0, 0, 60, 0, true},        {"organ", 0, 19, 60, 0, true},    {"strings", 0, 48, 60, 0, true},
        {"trumpet", 0, 56, 60, 0, true},     {"warm pad", 0, 89, 60, 0, true}, {"bass", 0, 33, 40, 0, true},
        {"kick", 9, 0, 36, 0, false},        {"snare", 9, 0, 38, 0, false},    {"closed hi-hat", 9, 0, 42, 0, false},
        {"open hi-hat", 9, 0, 46, 0, false},
    };
    std::vector<Note> table;
    for (int v : fc.velocities)
        for (Note n : notes) {
            n.velocity = v;
            table.push_back(n);
        }
    std::vector<Event> events;
    double t = 0.5;
    for (const Note& n : table) {
        events.push_back({t - 0.2, msg(0xC0 | n.channel, n.program)});
        events.push_back({t, msg(0x90 | n.channel, n.key, n.velocity)});
        events.push_back({t + noteLength, msg(0x80 | n.channel, n.key)});
        t += noteSpacing;
    }
    // The open hi-hat alone, then cut by the closed one 300 ms in.
    double openAlone = t, openCut = t + noteSpacing;
    events.push_back({openAlone, msg(0x99, 46, 100)});
    events.push_back({openCut, msg(0x99, 46, 100)});
    events.push_back({openCut + 0.3, msg(0x99, 42, 100)});
    double end = openCut + noteSpacing;
    events.push_back({end, msg(0xBF, 7, 100)}); // holds the file open to here

    TempFolder folder;
    Stereo theirs = renderFluidSynth(font, events, folder.path());
    Stereo ours = renderOurs(font, events, end);
    ASSERT_GE(theirs.duration(), end - 0.1);
    ASSERT_GE(ours.duration(), end - 0.1);

    std::vector<Measured> a, b;
    std::vector<float> ourMix = mono(ours), theirMix = mono(theirs);
    t = 0.5;
    for (const Note& n : table) {
        a.push_back(measure(ours, ourMix, n, t));
        b.push_back(measure(theirs, theirMix, n, t));
        t += noteSpacing;
    }
    // One gain for the whole table; its value shows how far our level is.
    double offset = 0;
    int counted = 0;
    for (size_t i = 0; i < table.size(); ++i)
        if (a[i].onset >= 0 && b[i].onset >= 0) {
            offset += a[i].loudness - b[i].loudness;
            ++counted;
        }
    offset /= std::max(counted, 1);
    std::printf("%s: our level %+.2f dB from FluidSynth's at gain %s\n", fc.file, offset, linuxGain);
    // The engine's own gain is FluidSynth's at our Linux build's setting.
    EXPECT_NEAR(offset, 0, 0.5);
    std::printf("%-14s %3s %9s %8s %8s %7s %7s %7s\n", "note", "vel", "cents", "dB", "bal dB", "rel us", "rel fs",
                "peak");
    for (size_t i = 0; i < table.size(); ++i) {
        const Note& n = table[i];
        SCOPED_TRACE(std::string(n.name) + " at velocity " + std::to_string(n.velocity));
        ASSERT_GE(b[i].onset, 0) << "FluidSynth played nothing";
        ASSERT_GE(a[i].onset, 0) << "we played nothing";
        double centsApart = n.pitched ? 1200 * std::log2(a[i].hz / b[i].hz) : 0;
        double loudness = a[i].loudness - b[i].loudness - offset;
        double balance = a[i].balance - b[i].balance;
        std::printf("%-14s %3d %9.2f %8.2f %8.2f %7.3f %7.3f %7.1f\n", n.name, n.velocity, centsApart, loudness,
                    balance, a[i].releaseTime, b[i].releaseTime, a[i].peak);
        if (n.pitched) {
            ASSERT_GT(b[i].hz, 0);
            EXPECT_NEAR(centsApart, 0, 3);
            EXPECT_NEAR(a[i].releaseTime, b[i].releaseTime, std::max(0.2 * b[i].releaseTime, 0.015));
        }
        EXPECT_NEAR(loudness, 0, 1.5);
        EXPECT_NEAR(balance, 0, 2);
    }
    // Middle C on the piano at velocity 100 peaks where FluidSynth does at our
    // Linux build's gain, about -12 dBFS.
    for (size_t i = 0; i < table.size(); ++i)
        if (std::string(table[i].name) == "piano" && table[i].velocity == 100) {
            EXPECT_NEAR(a[i].peak, b[i].peak, 1.5);
            if (fc.systemDefault) {
                EXPECT_NEAR(a[i].peak, -12, 3);
            }
        }
    // The closed hi-hat cuts the open one, in both.
    for (const std::vector<float>* mix : {&ourMix, &theirMix}) {
        double alone = db(rms(*mix, openAlone + 0.55, openAlone + 0.8));
        double cut = db(rms(*mix, openCut + 0.55, openCut + 0.8));
        EXPECT_LT(cut, alone - 10) << (mix == &ourMix ? "ours" : "FluidSynth's");
    }
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, AgainstFluidSynth,
                         ::testing::Values(FontCase{"TimGM6mb.sf2", {40, 100, 127}, false},
                                           FontCase{"FluidR3_GM.sf2", {40, 100, 127}, true}),
                         [](const auto& info) { return info.index == 0 ? std::string("TimGM6mb") : "FluidR3"; });

} // namespace
