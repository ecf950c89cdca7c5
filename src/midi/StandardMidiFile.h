#pragma once
// A captured take written as a Standard MIDI File, type 1, 960 ticks per
// quarter note: the first track holds the tempo (120 BPM), the time
// signature (4/4) and the name, the second the performance on channel 1.
#include "midi/MidiCapture.h"

#include <cstdint>
#include <string>

constexpr int32_t ticksPerQuarter = 960;

// Ticks at 120 BPM and 960 per quarter (1.92 a millisecond), rounded to the
// nearest: exact in integers, and never halfway.
constexpr int64_t ticksForMs(int64_t ms)
{
    return (ms * 48 + 12) / 25;
}

// The file's bytes for what the capture holds, ended at endMs (its clock):
// it opens with the program, volume, sustain (and bend and modulation, once
// sent) in force at the first note, which comes one beat in, or sooner when
// the take began (the start, or the last save) less than a beat before it; every message keeps its time
// from there. A note still sounding ends at endMs. Empty when no note was
// played.
std::string performanceFile(const MidiCapture& capture, uint32_t endMs, const char* trackName);
