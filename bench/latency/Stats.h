#pragma once
// Order statistics of a set of delays. Percentiles are by nearest rank: the
// p-th percentile of n sorted values is the value at rank ceil(p / 100 * n),
// so every figure is one that was measured.

#include <cstddef>
#include <vector>

struct DelaySummary {
    size_t count = 0;
    double minUs = 0;
    double medianUs = 0;
    double p95Us = 0;
    double p99Us = 0;
    double maxUs = 0;
    double meanUs = 0;
};

DelaySummary summarise(std::vector<double> delaysUs);
double nearestRank(const std::vector<double>& sorted, double percent);
