/*
 * Turns recorded bytes into samples and measures stretches of them. leftChannel yields the vector
 * the others read, firstSoundFrame an index from which a caller can place a stretch, and the pitch
 * from fundamentalHz can serve as f0 for harmonicProfile, whose results profileDistance compares.
 * No state is shared, and a stretch outside the samples gives 0 or an empty vector.
 */
#include "AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::vector<float> leftChannel(const std::string& bytes)
{
    // A frame is two 4-byte floats: 20 bytes give 2 frames, and the incomplete tail is dropped.
    size_t frames = bytes.size() / (2 * sizeof(float));
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        std::memcpy(&out[i], bytes.data() + i * 2 * sizeof(float), sizeof(float));
    return out;
}

long firstSoundFrame(const std::vector<float>& s, long from, float threshold)
{
    for (long i = std::max(from, 0L); i < static_cast<long>(s.size()); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    return -1;
}

double fundamentalHz(const std::vector<float>& s, long start, long length, int rate, double minHz, double maxHz)
{
    if (start < 0 || length <= 0 || start + length > static_cast<long>(s.size()))
        return 0;
    const float* x = s.data() + start;
    // At 48000 Hz with limits of 100 and 1000 Hz the lags run from 48 to 481. Half the length caps
    // them, so that enough samples still overlap at the longest lag.
    long minLag = static_cast<long>(rate / maxHz);
    long maxLag = std::min(static_cast<long>(rate / minHz) + 1, length / 2);
    // One slot past maxLag is filled too, because the peak test reads both neighbours of a lag.
    std::vector<double> nsdf(static_cast<size_t>(maxLag + 2), 0.0);
    for (long lag = 1; lag <= maxLag + 1; ++lag) {
        double r = 0, m = 0;
        for (long i = 0; i + lag < length; ++i) {
            r += double(x[i]) * x[i + lag];
            m += double(x[i]) * x[i] + double(x[i + lag]) * x[i + lag];
        }
        // Dividing by the energy of both parts keeps the value within -1 and 1 at any loudness;
        // silence gives 0.
        nsdf[lag] = m > 0 ? 2 * r / m : 0;
    }
    double best = 0;
    for (long lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, nsdf[lag]);
    if (best < 0.5)
        return 0;
    // The first peak nearly as high as the highest is the period; later
    // ones are its multiples.
    double period = 0;
    for (long lag = std::max(minLag, 2L); lag <= maxLag && period == 0; ++lag) {
        if (nsdf[lag] >= 0.9 * best && nsdf[lag] >= nsdf[lag - 1] && nsdf[lag] >= nsdf[lag + 1]) {
            double a = nsdf[lag - 1], b = nsdf[lag], c = nsdf[lag + 1];
            double denom = a - 2 * b + c;
            // The top of a parabola through the three points gives a fraction of a sample: 0.8,
            // 1.0 and 0.9 put the period about 0.17 past lag.
            period = lag + (denom != 0 ? 0.5 * (a - c) / denom : 0);
        }
    }
    if (period == 0)
        return 0;
    // The period of a struck string is pulled short by its slightly sharp
    // upper partials; the fundamental itself is the spectral peak near it.
    double rough = rate / period;
    double bestHz = 0, bestPower = -1;
    for (double hz = rough * 0.9; hz <= rough * 1.1; hz += 0.05) {
        double w = 2 * M_PI * hz / rate, re = 0, im = 0;
        for (long i = 0; i < length; ++i) {
            double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (length - 1));
            re += hann * x[i] * std::cos(w * i);
            im -= hann * x[i] * std::sin(w * i);
        }
        double power = re * re + im * im;
        if (power > bestPower) {
            bestPower = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

std::vector<double> harmonicProfile(const std::vector<float>& s, long start, long length, int rate, double f0,
                                    int count)
{
    std::vector<double> out;
    // A length of 1 is refused because the window divides by length - 1.
    if (start < 0 || length <= 1 || start + length > static_cast<long>(s.size()) || f0 <= 0)
        return out;
    double total = 0;
    for (int h = 1; h <= count; ++h) {
        const double w = 2 * M_PI * f0 * h / rate;
        double re = 0, im = 0;
        for (long i = 0; i < length; ++i) {
            double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (length - 1));
            re += hann * s[start + i] * std::cos(w * i);
            im -= hann * s[start + i] * std::sin(w * i);
        }
        out.push_back(std::sqrt(re * re + im * im));
        total += out.back();
    }
    for (double& v : out)
        v = total > 0 ? v / total : 0;
    return out;
}

double profileDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size() || a.empty())
        return 2;
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d += std::fabs(a[i] - b[i]);
    return d;
}
