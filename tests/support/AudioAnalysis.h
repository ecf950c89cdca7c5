#pragma once
// What the tests ask of recorded sound: where it starts, its pitch and its
// colour.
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
// How the strength of the first count harmonics of f0 is shared among them
// over [start, start + length) (they sum to 1): what tells one instrument's
// sound from another's at the same pitch. Empty when the stretch is outside.
std::vector<double> harmonicProfile(const std::vector<float>& samples, long start, long length, int rate, double f0,
                                    int count);
// The sum of the differences of two profiles: 0 the same, 2 nothing shared.
double profileDistance(const std::vector<double>& a, const std::vector<double>& b);
