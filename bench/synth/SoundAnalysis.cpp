/*
 * Measures loudness, note onsets and dropouts in interleaved stereo samples held in memory.
 * Positions are frame indices, and a frame's level is the louder of its two channels. onsetAfter()
 * and silenceGaps() both use peakOf() to judge the sound just before a point, relying on it to
 * clip ranges that reach outside the recording.
 */
#include "SoundAnalysis.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t framesIn(const std::vector<float>& stereo)
{
    return static_cast<int64_t>(stereo.size() / 2);
}

float level(const std::vector<float>& stereo, int64_t frame)
{
    return std::max(std::fabs(stereo[frame * 2]), std::fabs(stereo[frame * 2 + 1]));
}

} // namespace

double peakOf(const std::vector<float>& stereo, int64_t from, int64_t to)
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, framesIn(stereo));
    double peak = 0;
    for (int64_t i = from; i < to; ++i)
        peak = std::max(peak, static_cast<double>(level(stereo, i)));
    return peak;
}

double dbfs(double level)
{
    return level > 0 ? 20 * std::log10(level) : -200;
}

Onset onsetAfter(const std::vector<float>& stereo, int rate, double keyFrame, int64_t endFrame)
{
    Onset o;
    // Floor keeps a keyFrame of -0.5 negative, so it is rejected; truncation would make it frame
    // 0.
    const int64_t key = static_cast<int64_t>(std::floor(keyFrame));
    endFrame = std::min(endFrame, framesIn(stereo));
    if (key < 0 || key >= endFrame)
        return o;
    const double before = peakOf(stereo, key - rate / 50, key);
    o.peak = peakOf(stereo, key, endFrame);
    // With a peak of 0.5 and 0.001 before the key, the candidates are 0.00001, 0.005 and 0.003, so
    // 0.005 decides.
    const double threshold = std::max({1e-5, 0.01 * o.peak, 3 * before});
    for (int64_t i = key; i < endFrame; ++i)
        if (level(stereo, i) > threshold) {
            o.found = true;
            o.frame = i;
            break;
        }
    return o;
}

Gaps silenceGaps(const std::vector<float>& stereo, int rate, int64_t from, int64_t to, int64_t minFrames)
{
    Gaps g;
    from = std::max<int64_t>(from, 1);
    to = std::min(to, framesIn(stereo));
    int64_t i = from;
    while (i < to) {
        if (stereo[i * 2] != 0.0f || stereo[i * 2 + 1] != 0.0f) {
            ++i;
            continue;
        }
        int64_t start = i;
        while (i < to && stereo[i * 2] == 0.0f && stereo[i * 2 + 1] == 0.0f)
            ++i;
        const int64_t length = i - start;
        // A run still silent at the end of the range is not counted, since no sound is seen to
        // follow it.
        if (length >= minFrames && i < to && peakOf(stereo, start - rate / 100, start) > 1e-4) {
            ++g.count;
            g.longestFrames = std::max(g.longestFrames, length);
            g.runs.push_back({start, length});
        }
    }
    return g;
}
