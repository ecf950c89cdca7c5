// The SoundFont 2 synthesiser: channels, voices and the rendering loop.
//
// Contents
//   units        the format's units (cents, centibels, timecents) and curves
//   modulators   the default modulators and a modulator's value
//   channels     MIDI channel state
//   voices       a voice's set-up at note-on, its controls per block, its
//                samples (4-point interpolation, loops, low-pass filter)
//   engine       messages, voice allocation and stealing, rendering in blocks
//   SoundFontSynth
//
// Rendering runs in blocks of 64 frames: envelopes, LFOs, pitch, filter and
// gain are computed once a block, as FluidSynth does, and messages take
// effect at the next block.
#include "SoundFontSynth.h"

#include "SoundFontFile.h"

#include "platform/MidiMessage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace sf2 {
namespace {

constexpr int blockFrames = 64;
constexpr int voiceCount = 128;
constexpr int maxVoiceModulators = 32;
constexpr int channelCount = 16;
constexpr int drumChannel = 9;
constexpr int drumBank = 128;
// FluidSynth's gain on our Linux build (BuiltInSynth): middle C at velocity
// 100 peaks near -12 dBFS on both.
constexpr float masterGain = 1.25f;
// The envelope's range: 96 dB, as FluidSynth counts it.
constexpr float peakAttenuation = 960.0f;
constexpr float pi = 3.14159265358979f;

// ---- units ----------------------------------------------------------------

float centsToHz(float cents)
{
    return 8.1757989156f * std::exp2(cents / 1200.0f);
}

float cbToAmp(float cb)
{
    return std::pow(10.0f, cb / -200.0f);
}

float timecentsToSeconds(float tc)
{
    return std::exp2(tc / 1200.0f);
}

// FluidSynth's curves for modulator sources (a 128-entry table each).
struct Curves {
    float concave[128], convex[128];
    Curves()
    {
        for (int i = 0; i < 128; ++i) {
            concave[i] = i == 0 ? 0.0f : i == 127 ? 1.0f : -(400.0f / 960.0f) * std::log10((127.0f - i) / 127.0f);
            convex[i] = i == 0 ? 0.0f : i == 127 ? 1.0f : 1.0f + (400.0f / 960.0f) * std::log10(i / 127.0f);
        }
    }
};
const Curves& curves()
{
    static const Curves c;
    return c;
}

// A curve at x in [0, 127], between its table's steps in a straight line.
float curveAt(const float* table, float x)
{
    if (x <= 0.0f)
        return 0.0f;
    int i = static_cast<int>(x);
    if (i >= 127)
        return table[127];
    return table[i] + (table[i + 1] - table[i]) * (x - static_cast<float>(i));
}

// ---- modulators -----------------------------------------------------------

// FluidSynth's set: the format's defaults, with its reading of the velocity
// to filter one (the switch's direction positive), and the pitch wheel on
// fine tune (the format names a generator that does not exist).
constexpr Modulator defaultModulators[] = {
    {0x0502, Attenuation, 960, 0, 0},     // velocity, concave, to attenuation
    {0x0102, FilterFc, -2400, 0x0C02, 0}, // velocity to filter cutoff, from 64 up
    {0x000D, VibLfoToPitch, 50, 0, 0},    // channel pressure to vibrato
    {0x0081, VibLfoToPitch, 50, 0, 0},    // CC1 to vibrato
    {0x0587, Attenuation, 960, 0, 0},     // CC7 volume, concave
    {0x028A, Pan, 500, 0, 0},             // CC10 pan
    {0x058B, Attenuation, 960, 0, 0},     // CC11 expression, concave
    {0x020E, FineTune, 12700, 0x0010, 0}, // pitch wheel times its range
};

struct Channel {
    uint8_t cc[128];
    uint8_t program = 0;
    uint8_t bankMsb = 0;
    uint8_t pressure = 0;
    uint16_t pitchBend = 8192;
    float bendRange = 2; // semitones
    int preset = -1;
    bool sustain = false;
    bool changed = false; // a control changed: the voices recompute theirs

    void resetControllers()
    {
        for (int i : {1, 2, 4, 5, 64, 65, 66, 67, 68, 69})
            cc[i] = 0;
        cc[11] = 127;
        cc[100] = cc[101] = 127; // no parameter selected
        pressure = 0;
        pitchBend = 8192;
        sustain = false;
        changed = true;
    }
    void resetAll()
    {
        std::memset(cc, 0, sizeof cc);
        cc[7] = 100;
        cc[10] = 64;
        program = 0;
        bankMsb = 0;
        bendRange = 2;
        resetControllers();
    }
};

// The value of a modulator source for a voice of key and velocity on ch,
// mapped as FluidSynth maps it (SF2 source encoding: index, CC flag,
// direction, polarity, curve type).
float sourceValue(uint16_t src, const Channel& ch, int key, int velocity)
{
    int index = src & 0x7F;
    bool isCc = src & 0x80;
    float value, range = 128.0f;
    if (isCc) {
        value = ch.cc[index];
    } else {
        switch (index) {
        case 0:
            return 1.0f; // no source: the amount alone
        case 2:
            value = static_cast<float>(velocity);
            break;
        case 3:
            value = static_cast<float>(key);
            break;
        case 13:
            value = ch.pressure;
            break;
        case 14:
            value = ch.pitchBend;
            range = 16384.0f;
            break;
        case 16:
            value = ch.bendRange;
            break;
        default:
            return 0.0f; // poly pressure, links: not played
        }
    }
    // FluidSynth 2.3's mapping (what our Linux build plays): the value over
    // its range (128 for a controller, so 127 never reaches 1), the curves
    // over 127 steps. Velocity 127 thus still attenuates by 1.4 cB.
    float n = value / range;
    const Curves& c = curves();
    const float* curve = (src >> 10) == 1 ? c.concave : c.convex;
    bool negative = src & 0x100;
    switch (src >> 10) {
    case 0:
        if (src & 0x200)
            return negative ? 1.0f - 2.0f * n : -1.0f + 2.0f * n;
        return negative ? 1.0f - n : n;
    case 1:
    case 2:
        if (src & 0x200) {
            float side =
                n > 0.5f ? curveAt(curve, 127.0f * 2.0f * (n - 0.5f)) : -curveAt(curve, 127.0f * 2.0f * (0.5f - n));
            return negative ? -side : side;
        }
        return curveAt(curve, 127.0f * (negative ? 1.0f - n : n));
    case 3: {
        bool high = n >= 0.5f;
        if (src & 0x200)
            return high != negative ? 1.0f : -1.0f;
        return high != negative ? 1.0f : 0.0f;
    }
    default:
        return 0.0f; // no such curve: the modulator does nothing
    }
}

// Whether a source changes while a note sounds (a controller), rather than
// being fixed at note-on (velocity, key).
bool realtimeSource(uint16_t src)
{
    int index = src & 0x7F;
    return (src & 0x80) || index == 13 || index == 14 || index == 16;
}

bool sameModulator(const Modulator& a, const Modulator& b)
{
    return a.source == b.source && a.dest == b.dest && a.amountSource == b.amountSource && a.transform == b.transform;
}

// ---- voices ---------------------------------------------------------------

enum Section { Delay, Attack, Hold, Decay, Sustain, Release, Finished };

// An envelope stepped once a block, as FluidSynth steps its own: attack
// rises linearly in amplitude, decay and release fall linearly in dB over
// the full 96 dB (value 1 = peak, 0 = 96 dB down).
struct Envelope {
    int section = Delay;
    uint32_t count = 0;
    uint32_t blocks[Finished] = {};
    float step[Finished] = {};
    float sustain = 1.0f;
    float value = 0.0f;

    void advance()
    {
        while (section < Sustain && count >= blocks[section]) {
            if (section == Decay)
                value = sustain;
            ++section;
            count = 0;
        }
        switch (section) {
        case Delay:
            value = 0;
            ++count;
            break;
        case Attack:
            value += step[Attack];
            if (value >= 1.0f) {
                value = 1.0f;
                section = Hold;
                count = 0;
            } else {
                ++count;
            }
            break;
        case Hold:
            value = 1.0f;
            ++count;
            break;
        case Decay:
            value -= step[Decay];
            if (value <= sustain) {
                value = sustain;
                section = Sustain;
                count = 0;
            } else {
                ++count;
            }
            break;
        case Release:
            value -= step[Release];
            if (value <= 0.0f) {
                value = 0.0f;
                section = Finished;
            }
            break;
        default:
            break;
        }
    }
};

// A triangle from 0 up to 1, down to -1 and back, after a delay.
struct Lfo {
    uint32_t delayFrames = 0;
    float step = 0; // per block
    float value = 0;

    void advance(uint32_t framesPlayed)
    {
        if (framesPlayed < delayFrames)
            return;
        value += step;
        if (value > 1.0f) {
            step = -step;
            value = 2.0f - value;
        } else if (value < -1.0f) {
            step = -step;
            value = -2.0f - value;
        }
    }
};

enum class KeyState { Held, Sustained, Released };

struct Voice {
    bool active = false;
    uint8_t channel = 0, key = 0, velocity = 0;
    uint32_t noteId = 0; // the note-on that started it
    KeyState state = KeyState::Held;

    // Generators summed (instrument + preset), and the modulators.
    float gen[GenCount];
    Modulator mods[maxVoiceModulators];
    int modCount = 0;
    int playKey = 0, playVelocity = 0; // after the key-number and velocity generators

    // Sample playback, in frames of the data; 32.32 fixed-point position.
    const uint8_t* data = nullptr;
    int64_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    bool loops = false, loopUntilRelease = false;
    uint64_t position = 0;
    float rootKey = 60;  // the key the sample sounds at its own rate
    float rootCents = 0; // that pitch in cents, as heard at the output's rate
    int exclusiveClass = 0;

    // Controls, recomputed when the channel's controllers change.
    float attenuation = 0, fixedAttenuation = 0;
    float pitchCents = 0;
    float fcCents = 13500, qLinear = 0.707f;
    float gainLeft = 0, gainRight = 0;
    float modLfoToPitch = 0, vibLfoToPitch = 0, modEnvToPitch = 0;
    float modLfoToFc = 0, modEnvToFc = 0, modLfoToVolume = 0;

    Envelope volEnv, modEnv;
    Lfo modLfo, vibLfo;
    uint32_t framesPlayed = 0;

    // Filter state and the gain ramp across a block.
    float a1 = 0, a2 = 0, b02 = 0, b1 = 0, hist1 = 0, hist2 = 0, lastFc = -1;
    float amp = 0;

    bool inLoop() const { return loops && (!loopUntilRelease || volEnv.section < Release); }
};

inline float sampleAt(const uint8_t* data, int64_t i)
{
    int16_t v;
    std::memcpy(&v, data + 2 * i, 2);
    return v;
}

// Catmull-Rom through four neighbours, the 4-point interpolation FluidSynth
// uses by default, with its weights for 256 steps between two samples.
struct InterpolationTable {
    static constexpr int steps = 256;
    float c[steps][4];
    InterpolationTable()
    {
        for (int i = 0; i < steps; ++i) {
            float t = static_cast<float>(i) / steps;
            c[i][0] = t * (-0.5f + t * (1.0f - 0.5f * t));
            c[i][1] = 1.0f + t * t * (1.5f * t - 2.5f);
            c[i][2] = t * (0.5f + t * (2.0f - 1.5f * t));
            c[i][3] = 0.5f * t * t * (t - 1.0f);
        }
    }
};
const InterpolationTable& interpolation()
{
    static const InterpolationTable table;
    return table;
}

// The weights for a 32.32 position: its fraction's top 8 bits.
inline const float* weights(const InterpolationTable& table, uint64_t position)
{
    return table.c[static_cast<uint32_t>(position) >> 24];
}

} // namespace

// ---- engine ---------------------------------------------------------------

struct Engine {
    SoundFontData font;
    bool loaded = false;
    std::vector<int32_t> presetByBankProgram; // (bank * 128 + program) -> preset
    float rate = 48000;
    // The cutoff stays below 0.45 of the rate (and the format's 13500
    // cents), as in FluidSynth.
    float highestCutoff = 13500;
    Channel channels[channelCount];
    std::array<Voice, voiceCount> voices;
    uint32_t nextNoteId = 1;
    float block[2 * blockFrames] = {};
    float mono[blockFrames] = {};
    int blockRead = blockFrames;

    Engine()
    {
        // Built here, not on the rendering thread.
        curves();
        interpolation();
        resetChannels();
    }

    void resetChannels()
    {
        for (int c = 0; c < channelCount; ++c) {
            channels[c].resetAll();
            channels[c].preset = findPreset(c == drumChannel ? drumBank : 0, 0, c == drumChannel);
        }
    }

    int findPreset(int bank, int program, bool drums) const
    {
        auto at = [&](int b, int p) {
            if (b < 0 || b > drumBank || presetByBankProgram.empty())
                return -1;
            return presetByBankProgram[static_cast<size_t>(b * 128 + p)];
        };
        int found = at(bank, program);
        if (found < 0)
            found = drums ? at(drumBank, 0) : at(0, program);
        return found;
    }

    void load(SoundFontData&& data)
    {
        killAll();
        font = std::move(data);
        presetByBankProgram.assign(129 * 128, -1);
        for (size_t i = 0; i < font.presets.size(); ++i) {
            const Preset& p = font.presets[i];
            if (p.bank <= drumBank && p.program < 128) {
                int32_t& slot = presetByBankProgram[p.bank * 128u + p.program];
                if (slot < 0)
                    slot = static_cast<int32_t>(i);
            }
        }
        loaded = true;
        for (int c = 0; c < channelCount; ++c)
            selectProgram(c);
    }

    void selectProgram(int c)
    {
        Channel& ch = channels[c];
        bool drums = c == drumChannel;
        ch.preset = findPreset(drums ? drumBank : ch.bankMsb, ch.program, drums);
    }

    // Every voice silent at once, the rest of the block rendered before too.
    void killAll()
    {
        for (Voice& v : voices)
            v.active = false;
        blockRead = blockFrames;
    }

    // ---- messages ----

    void message(uint32_t m)
    {
        if (!plat::isChannelMessage(plat::statusOf(m)))
            return;
        const int c = plat::channelOf(m), d1 = plat::data1Of(m), d2 = plat::data2Of(m);
        Channel& ch = channels[c];
        switch (plat::kindOf(m)) {
        case plat::noteOffKind:
            noteOff(c, d1);
            break;
        case plat::noteOnKind:
            if (d2 == 0)
                noteOff(c, d1);
            else
                noteOn(c, d1, d2);
            break;
        case plat::controllerKind:
            controlChange(c, d1, d2);
            break;
        case plat::programKind:
            ch.program = static_cast<uint8_t>(d1);
            selectProgram(c);
            break;
        case plat::channelPressureKind:
            ch.pressure = static_cast<uint8_t>(d1);
            ch.changed = true;
            break;
        case plat::pitchBendKind:
            ch.pitchBend = static_cast<uint16_t>(d1 | d2 << 7);
            ch.changed = true;
            break;
        default:
            break;
        }
    }

    void controlChange(int c, int number, int value)
    {
        Channel& ch = channels[c];
        ch.cc[number] = static_cast<uint8_t>(value);
        switch (number) {
        case 0:
            ch.bankMsb = static_cast<uint8_t>(value);
            break;
        case 6: // data entry: RPN 0 is the pitch-bend range in semitones
            if (ch.cc[101] == 0 && ch.cc[100] == 0)
                ch.bendRange = static_cast<float>(value) + ch.cc[38] / 100.0f;
            break;
        case 38:
            if (ch.cc[101] == 0 && ch.cc[100] == 0)
                ch.bendRange = std::floor(ch.bendRange) + value / 100.0f;
            break;
        case 98:
        case 99: // an NRPN deselects the RPN
            ch.cc[100] = ch.cc[101] = 127;
            break;
        case 64:
            ch.sustain = value >= 64;
            if (!ch.sustain)
                releaseSustained(c);
            break;
        case 120:
            for (Voice& v : voices)
                if (v.channel == c)
                    v.active = false;
            break;
        case 121:
            ch.resetControllers();
            releaseSustained(c);
            break;
        case 123:
            for (Voice& v : voices)
                if (v.active && v.channel == c && v.state == KeyState::Held)
                    keyUp(v, ch);
            break;
        default:
            break;
        }
        ch.changed = true;
    }

    // The pedal lifted: the keys it held go into their release.
    void releaseSustained(int c)
    {
        for (Voice& v : voices)
            if (v.active && v.channel == c && v.state == KeyState::Sustained)
                release(v);
    }

    void keyUp(Voice& v, const Channel& ch)
    {
        if (ch.sustain)
            v.state = KeyState::Sustained;
        else
            release(v);
    }

    void noteOff(int c, int key)
    {
        for (Voice& v : voices)
            if (v.active && v.channel == c && v.key == key && v.state == KeyState::Held)
                keyUp(v, channels[c]);
    }

    void release(Voice& v)
    {
        v.state = KeyState::Released;
        // Leaving the attack, keep the loudness: the attack's value is an
        // amplitude, the release's a level in dB.
        if (v.volEnv.section == Attack && v.volEnv.value > 0) {
            float lfo = v.modLfo.value * -v.modLfoToVolume;
            float amp = v.volEnv.value * cbToAmp(lfo);
            float cb = -200.0f * std::log10(amp);
            v.volEnv.value = std::clamp(1.0f - (cb - lfo) / peakAttenuation, 0.0f, 1.0f);
        }
        if (v.modEnv.section == Attack && v.modEnv.value > 0)
            v.modEnv.value = std::clamp(curveAt(curves().convex, 127.0f * v.modEnv.value), 0.0f, 1.0f);
        if (v.volEnv.section < Release) {
            v.volEnv.section = Release;
            v.volEnv.count = 0;
        }
        if (v.modEnv.section < Release) {
            v.modEnv.section = Release;
            v.modEnv.count = 0;
        }
    }

    // ---- note-on ----

    void noteOn(int c, int key, int velocity)
    {
        Channel& ch = channels[c];
        // A key struck again releases the voices it still sounds.
        for (Voice& v : voices)
            if (v.active && v.channel == c && v.key == key && v.state != KeyState::Released)
                release(v);
        if (!loaded || ch.preset < 0)
            return;
        uint32_t id = nextNoteId++;
        const Preset& p = font.presets[static_cast<size_t>(ch.preset)];
        for (uint32_t pz = p.zoneFirst; pz < p.zoneFirst + p.zoneCount; ++pz) {
            const Zone& presetZone = font.presetZones[pz];
            if (!inRange(presetZone, key, velocity))
                continue;
            const Instrument& in = font.instruments[static_cast<size_t>(presetZone.target)];
            for (uint32_t iz = in.zoneFirst; iz < in.zoneFirst + in.zoneCount; ++iz) {
                const Zone& instZone = font.instrumentZones[iz];
                if (!inRange(instZone, key, velocity))
                    continue;
                const Sample& s = font.sampleHeaders[static_cast<size_t>(instZone.target)];
                if (s.end <= s.start)
                    continue;
                startVoice(c, key, velocity, id, presetZone, instZone, s);
            }
        }
    }

    static bool inRange(const Zone& z, int key, int velocity)
    {
        return key >= z.keyLo && key <= z.keyHi && velocity >= z.velLo && velocity <= z.velHi;
    }

    void startVoice(int c, int key, int velocity, uint32_t id, const Zone& pz, const Zone& iz, const Sample& s)
    {
        Voice& v = *allocate();
        v = Voice{};
        v.active = true;
        v.channel = static_cast<uint8_t>(c);
        v.key = static_cast<uint8_t>(key);
        v.velocity = static_cast<uint8_t>(velocity);
        v.noteId = id;
        for (int g = 0; g < GenCount; ++g)
            v.gen[g] = iz.gen[g] + pz.gen[g];
        v.playKey = iz.gen[KeyNum] >= 0 ? static_cast<int>(iz.gen[KeyNum]) & 127 : key;
        v.playVelocity = iz.gen[Velocity] > 0 ? static_cast<int>(iz.gen[Velocity]) & 127 : velocity;

        // Modulators: the defaults; the instrument zone's replace an identical
        // one or join; the preset zone's add to an identical one or join.
        for (const Modulator& m : defaultModulators)
            v.mods[v.modCount++] = m;
        auto merge = [&](const Zone& z, bool add) {
            for (uint32_t i = 0; i < z.modCount; ++i) {
                const Modulator& m = font.modulators[z.modFirst + i];
                Modulator* same =
                    std::find_if(v.mods, v.mods + v.modCount, [&](const Modulator& o) { return sameModulator(o, m); });
                if (same != v.mods + v.modCount) {
                    if (add)
                        same->amount += m.amount;
                    else
                        *same = m;
                } else if (v.modCount < maxVoiceModulators) {
                    v.mods[v.modCount++] = m;
                }
            }
        };
        merge(iz, false);
        merge(pz, true);

        float mod[GenCount] = {};
        float fixedMod[GenCount] = {};
        modulate(v, mod, fixedMod);
        auto value = [&](int g) { return v.gen[g] + mod[g]; };

        // Sample and loop points, kept inside the sample.
        v.data = font.samples;
        auto offset = [&](int fine, int coarse) {
            return static_cast<int64_t>(value(fine)) + 32768 * static_cast<int64_t>(value(coarse));
        };
        int64_t sStart = s.start, sEnd = s.end;
        v.start = std::clamp<int64_t>(s.start + offset(StartAddrOffset, StartAddrCoarse), sStart, sEnd - 1);
        v.end = std::clamp<int64_t>(s.end + offset(EndAddrOffset, EndAddrCoarse), sStart + 1, sEnd);
        if (v.end <= v.start)
            std::swap(v.start, v.end);
        if (v.end <= v.start) {
            v.active = false;
            return;
        }
        v.loopStart = std::clamp<int64_t>(s.loopStart + offset(StartLoopOffset, StartLoopCoarse), v.start, v.end);
        v.loopEnd = std::clamp<int64_t>(s.loopEnd + offset(EndLoopOffset, EndLoopCoarse), v.start, v.end);
        if (v.loopEnd < v.loopStart)
            std::swap(v.loopStart, v.loopEnd);
        int mode = static_cast<int>(v.gen[SampleModes]) & 3;
        v.loops = (mode == 1 || mode == 3) && v.loopEnd - v.loopStart >= 2;
        v.loopUntilRelease = mode == 3;
        v.position = static_cast<uint64_t>(v.start) << 32;
        v.exclusiveClass = static_cast<int>(v.gen[ExclusiveClass]);

        // Pitch: the root key's cents at the sample's rate, in the output's.
        v.rootKey = v.gen[OverridingRootKey] >= 0 ? v.gen[OverridingRootKey] : s.rootKey;
        v.rootCents = v.rootKey * 100.0f - s.correction - 1200.0f * std::log2(static_cast<float>(s.rate) / rate);
        v.pitchCents = 0;

        // Envelopes and LFOs; their times take the note-on's modulators.
        auto blocks = [&](float seconds) { return static_cast<uint32_t>(rate * seconds / blockFrames); };
        auto delay = [&](float tc) {
            return tc <= -32768 ? 0.0f : timecentsToSeconds(std::clamp(tc, -12000.0f, 5000.0f));
        };
        auto longTime = [&](float tc) {
            return tc <= -32768 ? 0.0f : timecentsToSeconds(std::clamp(tc, -12000.0f, 8000.0f));
        };
        float keySteps = 60.0f - static_cast<float>(v.playKey);
        auto setEnvelope = [&](Envelope& e, int first, int keyToHold, int keyToDecay, float releaseFloor) {
            e.blocks[Delay] = blocks(delay(value(first)));
            uint32_t attack = 1 + blocks(longTime(value(first + 1)));
            e.blocks[Attack] = attack;
            e.step[Attack] = 1.0f / attack;
            float holdTc = value(first + 2) + value(keyToHold) * keySteps;
            e.blocks[Hold] =
                holdTc <= -32768
                    ? 0
                    : static_cast<uint32_t>(
                          rate * timecentsToSeconds(std::clamp(holdTc, -12000.0f, 5000.0f)) / blockFrames + 0.5f);
            float decayTc = std::clamp(value(first + 3) + value(keyToDecay) * keySteps, -12000.0f, 8000.0f);
            uint32_t decay = static_cast<uint32_t>(rate * timecentsToSeconds(decayTc) / blockFrames + 0.5f);
            e.blocks[Decay] = decay;
            e.step[Decay] = decay ? 1.0f / decay : 0.0f;
            e.sustain = std::clamp(1.0f - 0.001f * value(first + 4), 0.0f, 1.0f);
            uint32_t rel = 1 + blocks(longTime(std::max(value(first + 5), releaseFloor)));
            e.blocks[Release] = rel;
            e.step[Release] = 1.0f / rel;
        };
        // FluidSynth keeps a volume release of at least 2^(-7200/1200) s
        // (about 16 ms) against clicks.
        setEnvelope(v.volEnv, VolEnvDelay, KeyToVolEnvHold, KeyToVolEnvDecay, -7200.0f);
        setEnvelope(v.modEnv, ModEnvDelay, KeyToModEnvHold, KeyToModEnvDecay, -12000.0f);
        auto lfoStep = [&](float cents) {
            return 4.0f * blockFrames * 8.1757989156f * std::exp2(std::clamp(cents, -16000.0f, 4500.0f) / 1200.0f) /
                   rate;
        };
        v.modLfo.delayFrames = static_cast<uint32_t>(rate * delay(value(ModLfoDelay)));
        v.modLfo.step = lfoStep(value(ModLfoFreq));
        v.vibLfo.delayFrames = static_cast<uint32_t>(rate * delay(value(VibLfoDelay)));
        v.vibLfo.step = lfoStep(value(VibLfoFreq));
        float qDb = std::clamp(value(FilterQ) / 10.0f, 0.0f, 96.0f);
        v.qLinear = std::pow(10.0f, (qDb - 3.01f) / 20.0f);
        applyControls(v, mod, fixedMod);

        if (v.exclusiveClass != 0)
            cutExclusive(v);
    }

    // Sums every modulator's output into mod (by destination generator), and
    // into fixedMod those whose sources are fixed at note-on.
    void modulate(const Voice& v, float* mod, float* fixedMod) const
    {
        const Channel& ch = channels[v.channel];
        for (int i = 0; i < v.modCount; ++i) {
            const Modulator& m = v.mods[i];
            if (m.dest >= GenCount)
                continue;
            // FluidSynth keeps the velocity-to-cutoff modulator (a font may
            // override it) but gives it no effect: velocity alone never
            // darkens a note there, so neither here.
            if (sameModulator(m, defaultModulators[1]))
                continue;
            float out = sourceValue(m.source, ch, v.playKey, v.playVelocity) *
                        sourceValue(m.amountSource, ch, v.playKey, v.playVelocity) * m.amount;
            if (m.transform == 2)
                out = std::fabs(out);
            mod[m.dest] += out;
            if (!realtimeSource(m.source) && !realtimeSource(m.amountSource))
                fixedMod[m.dest] += out;
        }
    }

    void applyControls(Voice& v, const float* mod, const float* fixedMod)
    {
        auto value = [&](int g) { return v.gen[g] + mod[g]; };
        v.attenuation = std::clamp(value(Attenuation), 0.0f, 1440.0f);
        v.fixedAttenuation = std::clamp(v.gen[Attenuation] + fixedMod[Attenuation], 0.0f, 1440.0f);
        // Scale tuning is cents per key, around the root key.
        v.pitchCents = v.gen[ScaleTuning] * (static_cast<float>(v.playKey) - v.rootKey) + 100.0f * v.rootKey +
                       100.0f * value(CoarseTune) + value(FineTune);
        v.fcCents = std::clamp(value(FilterFc), 1500.0f, 13500.0f);
        v.modLfoToPitch = std::clamp(value(ModLfoToPitch), -12000.0f, 12000.0f);
        v.vibLfoToPitch = std::clamp(value(VibLfoToPitch), -12000.0f, 12000.0f);
        v.modEnvToPitch = std::clamp(value(ModEnvToPitch), -12000.0f, 12000.0f);
        v.modLfoToFc = std::clamp(value(ModLfoToFilterFc), -12000.0f, 12000.0f);
        v.modEnvToFc = std::clamp(value(ModEnvToFilterFc), -12000.0f, 12000.0f);
        v.modLfoToVolume = std::clamp(value(ModLfoToVolume), -960.0f, 960.0f);
        // Equal-power pan over +-500 (tenths of a percent), FluidSynth's table.
        float pan = std::clamp(value(Pan), -500.0f, 500.0f);
        float gain = masterGain / 32768.0f;
        v.gainLeft = gain * std::sin((500.0f - pan) * (pi / 2.0f) / 1001.0f);
        v.gainRight = gain * std::sin((500.0f + pan) * (pi / 2.0f) / 1001.0f);
    }

    void recomputeControls(Voice& v)
    {
        float mod[GenCount] = {};
        float fixedMod[GenCount] = {};
        modulate(v, mod, fixedMod);
        applyControls(v, mod, fixedMod);
    }

    // A new voice of an exclusive class ends the others of its class on its
    // channel (a closed hi-hat cuts the open one): a release of 2^(-200/1200)
    // s over 96 dB, FluidSynth's (2.3) for the same case.
    void cutExclusive(const Voice& fresh)
    {
        for (Voice& v : voices) {
            if (!v.active || &v == &fresh || v.channel != fresh.channel || v.exclusiveClass != fresh.exclusiveClass ||
                v.noteId == fresh.noteId)
                continue;
            v.exclusiveClass = 0;
            uint32_t rel = 1 + static_cast<uint32_t>(rate * timecentsToSeconds(-200.0f) / blockFrames);
            v.volEnv.blocks[Release] = rel;
            v.volEnv.step[Release] = 1.0f / rel;
            release(v);
        }
    }

    // A free voice, or the one to give up: a released voice first, then one
    // held by the pedal, then one of a key that sounds others too, then any;
    // the quietest of its kind.
    Voice* allocate()
    {
        Voice* best = nullptr;
        float bestScore = 0;
        for (Voice& v : voices) {
            if (!v.active)
                return &v;
            int tier = 3;
            if (v.state == KeyState::Released)
                tier = 0;
            else if (v.state == KeyState::Sustained)
                tier = 1;
            else if (hasSibling(v))
                tier = 2;
            float loudness =
                v.volEnv.section == Attack ? v.volEnv.value : cbToAmp(peakAttenuation * (1 - v.volEnv.value));
            loudness *= cbToAmp(v.attenuation);
            float score = static_cast<float>(tier) * 2.0f + std::min(loudness, 1.0f);
            if (!best || score < bestScore) {
                best = &v;
                bestScore = score;
            }
        }
        return best;
    }

    bool hasSibling(const Voice& v) const
    {
        for (const Voice& o : voices)
            if (o.active && &o != &v && o.noteId == v.noteId)
                return true;
        return false;
    }

    // ---- rendering ----

    void renderBlock()
    {
        std::fill(std::begin(block), std::end(block), 0.0f);
        for (Channel& ch : channels) {
            if (!ch.changed)
                continue;
            int c = static_cast<int>(&ch - channels);
            for (Voice& v : voices)
                if (v.active && v.channel == c)
                    recomputeControls(v);
            ch.changed = false;
        }
        for (Voice& v : voices)
            if (v.active)
                renderVoice(v);
    }

    void renderVoice(Voice& v)
    {
        uint32_t played = v.framesPlayed;
        v.framesPlayed += blockFrames;
        v.volEnv.advance();
        if (v.volEnv.section == Finished) {
            v.active = false;
            return;
        }
        v.modEnv.advance();
        v.modLfo.advance(played);
        v.vibLfo.advance(played);

        float lfoVolume = v.modLfo.value * -v.modLfoToVolume;
        float target;
        if (v.volEnv.section == Delay) {
            target = 0;
        } else if (v.volEnv.section == Attack) {
            target = cbToAmp(v.attenuation + lfoVolume) * v.volEnv.value;
        } else {
            float envCb = peakAttenuation * (1.0f - v.volEnv.value);
            target = cbToAmp(v.attenuation + envCb + lfoVolume);
            // 100 dB down for good: the voice ends (not on the channel's
            // volume alone, which may come back up).
            if (v.volEnv.section >= Decay && v.fixedAttenuation + envCb > 1000.0f) {
                v.active = false;
                return;
            }
        }

        float modEnv = v.modEnv.section == Attack ? curveAt(curves().convex, 127.0f * v.modEnv.value) : v.modEnv.value;
        float cents = v.pitchCents + v.modLfo.value * v.modLfoToPitch + v.vibLfo.value * v.vibLfoToPitch +
                      modEnv * v.modEnvToPitch;
        double ratio = std::exp2((static_cast<double>(cents) - v.rootCents) / 1200.0);
        ratio = std::min(ratio, 1024.0);
        uint64_t step = static_cast<uint64_t>(ratio * 4294967296.0);
        if (step == 0)
            step = 1;

        float fc = v.fcCents + v.modLfo.value * v.modLfoToFc + modEnv * v.modEnvToFc;
        fc = std::clamp(fc, 1500.0f, highestCutoff);
        if (fc != v.lastFc)
            setFilter(v, fc);

        int produced = readSamples(v, step);
        float* out = block;
        float a = v.amp, da = (target - v.amp) / blockFrames;
        float h1 = v.hist1, h2 = v.hist2;
        const float a1 = v.a1, a2 = v.a2, b02 = v.b02, b1 = v.b1, gl = v.gainLeft, gr = v.gainRight;
        for (int i = 0; i < produced; ++i) {
            float centre = mono[i] - a1 * h1 - a2 * h2;
            float s = (b02 * (centre + h2) + b1 * h1) * a;
            h2 = h1;
            h1 = centre;
            a += da;
            out[2 * i] += s * gl;
            out[2 * i + 1] += s * gr;
        }
        if (std::fabs(h1) < 1e-20f)
            h1 = 0;
        if (std::fabs(h2) < 1e-20f)
            h2 = 0;
        v.hist1 = h1;
        v.hist2 = h2;
        v.amp = target;
        if (produced < blockFrames)
            v.active = false;
    }

    // The low-pass biquad (the RBJ cookbook's), with the passband lowered by
    // half the resonance peak in dB, as the format asks and FluidSynth does.
    void setFilter(Voice& v, float fcCents)
    {
        float omega = 2.0f * pi * centsToHz(fcCents) / rate;
        float sn = std::sin(omega), cs = std::cos(omega);
        float alpha = sn / (2.0f * v.qLinear);
        float a0 = 1.0f / (1.0f + alpha);
        float gain = 1.0f / std::sqrt(v.qLinear);
        v.a1 = -2.0f * cs * a0;
        v.a2 = (1.0f - alpha) * a0;
        v.b1 = (1.0f - cs) * a0 * gain;
        v.b02 = v.b1 * 0.5f;
        v.lastFc = fcCents;
    }

    // Fills mono with the block's interpolated samples; fewer than a block
    // when an unlooped sample ends.
    int readSamples(Voice& v, uint64_t step)
    {
        const uint8_t* d = v.data;
        const InterpolationTable& table = interpolation();
        bool looping = v.inLoop();
        int64_t limit = looping ? v.loopEnd : v.end;
        uint64_t pos = v.position;
        int64_t first = static_cast<int64_t>(pos >> 32);
        int64_t last = static_cast<int64_t>((pos + step * blockFrames) >> 32);
        // The whole block away from the edges: plain reads.
        if (first - 1 >= v.start && last + 2 < limit) {
            for (int i = 0; i < blockFrames; ++i) {
                int64_t k = static_cast<int64_t>(pos >> 32);
                const float* w = weights(table, pos);
                mono[i] = w[0] * sampleAt(d, k - 1) + w[1] * sampleAt(d, k) + w[2] * sampleAt(d, k + 1) +
                          w[3] * sampleAt(d, k + 2);
                pos += step;
            }
            v.position = pos;
            return blockFrames;
        }
        // Near the start, the end or the loop: each neighbour wrapped or held.
        int64_t loopLength = v.loopEnd - v.loopStart;
        auto at = [&](int64_t k) {
            if (looping && k >= v.loopEnd)
                k = v.loopStart + (k - v.loopEnd) % loopLength;
            k = std::clamp(k, v.start, v.end - 1);
            return sampleAt(d, k);
        };
        for (int i = 0; i < blockFrames; ++i) {
            int64_t k = static_cast<int64_t>(pos >> 32);
            if (looping && k >= v.loopEnd) {
                int64_t back = ((k - v.loopEnd) / loopLength + 1) * loopLength;
                pos -= static_cast<uint64_t>(back) << 32;
                k -= back;
            } else if (!looping && k >= v.end) {
                v.position = pos;
                return i;
            }
            const float* w = weights(table, pos);
            mono[i] = w[0] * at(k - 1) + w[1] * at(k) + w[2] * at(k + 1) + w[3] * at(k + 2);
            pos += step;
        }
        v.position = pos;
        return blockFrames;
    }

    void render(float* out, size_t frames)
    {
        while (frames > 0) {
            if (blockRead == blockFrames) {
                renderBlock();
                blockRead = 0;
            }
            size_t n = std::min<size_t>(frames, static_cast<size_t>(blockFrames - blockRead));
            std::memcpy(out, block + 2 * blockRead, n * 2 * sizeof(float));
            out += 2 * n;
            frames -= n;
            blockRead += static_cast<int>(n);
        }
    }
};

// ---- SoundFontSynth --------------------------------------------------------

SoundFontSynth::SoundFontSynth() : engine_(std::make_unique<Engine>())
{
}

SoundFontSynth::~SoundFontSynth() = default;

bool SoundFontSynth::load(const uint8_t* bytes, size_t size, std::string& error)
{
    SoundFontData data;
    if (!readSoundFont(bytes, size, data, error))
        return false;
    engine_->load(std::move(data));
    return true;
}

void SoundFontSynth::setSampleRate(float rate)
{
    engine_->killAll();
    engine_->rate = std::clamp(rate, 22050.0f, 192000.0f);
    engine_->highestCutoff = std::min(13500.0f, 6900.0f + 1200.0f * std::log2(0.45f * engine_->rate / 440.0f));
}

void SoundFontSynth::handleMessage(uint32_t message)
{
    engine_->message(message);
}

void SoundFontSynth::render(float* stereo, size_t frames)
{
    engine_->render(stereo, frames);
}

void SoundFontSynth::reset()
{
    engine_->killAll();
    engine_->resetChannels();
    for (int c = 0; c < channelCount; ++c)
        engine_->selectProgram(c);
}

} // namespace sf2
