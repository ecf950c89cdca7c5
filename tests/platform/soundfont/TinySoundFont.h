#pragma once
// A SoundFont 2 file built in memory for the engine's tests: one sine sample
// (440 Hz at its root key 69), a looped melodic preset (bank 0, program 0),
// and a drum kit (bank 128, program 0) whose keys 42 and 46 share exclusive
// class 1. Fields let a test bend one part of it out of shape.
#include <cstdint>
#include <vector>

struct TinyFontShape {
    uint32_t sampleStart = 0, sampleEnd = 1000; // frames; 1000 of sine, then 46 zeros
    uint32_t loopStart = 100, loopEnd = 900;
    uint16_t sampleType = 1; // mono
    uint16_t ifilMajor = 2;
    uint16_t sampleIdInZone = 0; // what the instruments' zones name
    uint16_t instrumentInZone = 0;
    int16_t releaseTimecents = -6000; // about 31 ms
};

std::vector<uint8_t> buildTinySoundFont(const TinyFontShape& shape = {});

// Where a chunk's four-letter id starts in the built file (for tests that
// damage one chunk), or -1.
long findChunk(const std::vector<uint8_t>& file, const char* id);
