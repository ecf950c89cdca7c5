#pragma once
// What the benchmark reads from a recording of interleaved stereo floats:
// where a note starts after its key, how loud it is, and the dropouts.

#include <cstdint>
#include <utility>
#include <vector>

struct Onset {
    bool found = false;
    int64_t frame = 0; // the first frame over the threshold
    double peak = 0;   // the note's peak within the stretch searched
};

// The first frame at or after keyFrame (and before endFrame) louder than
// max(1e-5, 1 % of the note's peak, 3 x the peak of the 20 ms before the key).
Onset onsetAfter(const std::vector<float>& stereo, int rate, double keyFrame, int64_t endFrame);

struct Gaps {
    int count = 0;
    int64_t longestFrames = 0;
    std::vector<std::pair<int64_t, int64_t>> runs; // first frame, length
};

// Runs of at least minFrames frames of exact zeros in both channels with
// sound (above 1e-4) within 10 ms before them and sound right after them:
// the server had nothing from the program, and played silence.
Gaps silenceGaps(const std::vector<float>& stereo, int rate, int64_t from, int64_t to, int64_t minFrames);

double peakOf(const std::vector<float>& stereo, int64_t from, int64_t to);
double dbfs(double level);
