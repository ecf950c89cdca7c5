#pragma once
// A SoundFont 2 file read into the tables the synthesiser plays from: presets
// of zones (key and velocity ranges, generators, modulators) that point at
// instruments, whose zones point at samples in the file's 16-bit sample data.
// Every size and index is checked on reading: what comes out is safe to use
// without further checks, except the sample offsets a voice adds at play
// time, which the voice clamps itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sf2 {

// Generator numbers as the format numbers them (the ones the engine reads).
enum Gen : uint8_t {
    StartAddrOffset = 0,
    EndAddrOffset = 1,
    StartLoopOffset = 2,
    EndLoopOffset = 3,
    StartAddrCoarse = 4,
    ModLfoToPitch = 5,
    VibLfoToPitch = 6,
    ModEnvToPitch = 7,
    FilterFc = 8,
    FilterQ = 9,
    ModLfoToFilterFc = 10,
    ModEnvToFilterFc = 11,
    EndAddrCoarse = 12,
    ModLfoToVolume = 13,
    Pan = 17,
    ModLfoDelay = 21,
    ModLfoFreq = 22,
    VibLfoDelay = 23,
    VibLfoFreq = 24,
    ModEnvDelay = 25,
    ModEnvAttack = 26,
    ModEnvHold = 27,
    ModEnvDecay = 28,
    ModEnvSustain = 29,
    ModEnvRelease = 30,
    KeyToModEnvHold = 31,
    KeyToModEnvDecay = 32,
    VolEnvDelay = 33,
    VolEnvAttack = 34,
    VolEnvHold = 35,
    VolEnvDecay = 36,
    VolEnvSustain = 37,
    VolEnvRelease = 38,
    KeyToVolEnvHold = 39,
    KeyToVolEnvDecay = 40,
    InstrumentId = 41,
    KeyRange = 43,
    VelRange = 44,
    StartLoopCoarse = 45,
    KeyNum = 46,
    Velocity = 47,
    Attenuation = 48,
    EndLoopCoarse = 50,
    CoarseTune = 51,
    FineTune = 52,
    SampleId = 53,
    SampleModes = 54,
    ScaleTuning = 56,
    ExclusiveClass = 57,
    OverridingRootKey = 58,
    GenCount = 61,
};

// A modulator as stored: sources and transform in the format's encoding.
struct Modulator {
    uint16_t source = 0;
    uint16_t dest = 0;
    float amount = 0;
    uint16_t amountSource = 0;
    uint16_t transform = 0;
};

struct Zone {
    uint8_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    // Instrument zones: absolute values (defaults, then the global zone's,
    // then the zone's own). Preset zones: offsets added to those (0, then the
    // global zone's, then the zone's own).
    float gen[GenCount] = {};
    int target = -1; // instrument (preset zone) or sample (instrument zone)
    // This zone's modulators, the global zone's merged in.
    uint32_t modFirst = 0, modCount = 0;
};

struct Preset {
    std::string name;
    uint16_t bank = 0, program = 0;
    uint32_t zoneFirst = 0, zoneCount = 0;
};

struct Instrument {
    uint32_t zoneFirst = 0, zoneCount = 0;
};

struct Sample {
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0; // in frames of the data
    uint32_t rate = 44100;
    uint8_t rootKey = 60;
    int8_t correction = 0; // cents
};

struct SoundFontData {
    const uint8_t* samples = nullptr; // 16-bit little-endian, as in the file
    uint32_t sampleCount = 0;
    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Zone> presetZones, instrumentZones;
    std::vector<Modulator> modulators;
    std::vector<Sample> sampleHeaders;
};

// Reads the file in bytes (which the result points into). False with a
// one-line reason in error for anything that is not a usable SoundFont 2.
bool readSoundFont(const uint8_t* bytes, size_t size, SoundFontData& out, std::string& error);

} // namespace sf2
