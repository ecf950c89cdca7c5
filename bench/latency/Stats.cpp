/*
 * Sorts its own copy of the delays once and reads the extremes and percentiles from it; an empty
 * set leaves the figures at zero.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

double nearestRank(const std::vector<double>& sorted, double percent)
{
    if (sorted.empty())
        return 0;
    auto rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
    // Of 10 values, 95 percent gives 9.5, so rank 10 and index 9; percent 0 is raised to rank 1.
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

DelaySummary summarise(std::vector<double> delaysUs)
{
    DelaySummary s;
    s.count = delaysUs.size();
    if (delaysUs.empty())
        return s;
    std::sort(delaysUs.begin(), delaysUs.end());
    s.minUs = delaysUs.front();
    s.maxUs = delaysUs.back();
    s.medianUs = nearestRank(delaysUs, 50);
    s.p95Us = nearestRank(delaysUs, 95);
    s.p99Us = nearestRank(delaysUs, 99);
    s.meanUs = std::accumulate(delaysUs.begin(), delaysUs.end(), 0.0) / static_cast<double>(delaysUs.size());
    return s;
}
