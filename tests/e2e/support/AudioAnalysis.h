#pragma once
// What the tests ask of recorded sound: where it starts and its pitch.
#include <cstdint>
#include <string>
#include <vector>

// The left channel of interleaved 32-bit float stereo bytes.
std::vector<float> leftChannel(const std::string& interleavedStereoF32);
// The first frame at or after from whose magnitude exceeds threshold; -1 if none.
long firstSoundFrame(const std::vector<float>& samples, long from, float threshold);
// The fundamental frequency of the stretch [start, start + length): the
// period by normalised autocorrelation (which a strong second harmonic does
// not fool), then the spectral peak near it; 0 when no period between minHz
// and maxHz stands out.
double fundamentalHz(const std::vector<float>& samples, long start, long length, int rate, double minHz, double maxHz);
