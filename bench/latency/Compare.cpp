/*
 * Reads two result files, and a third for the floor if it is readable, prints their delays as one
 * table per way of timing, then holds two ratios against fixed limits. Figures are looked up by
 * the keys that storeDelays in the measuring code writes, so both sides must change together. The
 * result is 1 only when one of the two main files cannot be read; a missed target still gives 0.
 */
#include "Compare.h"

#include "ResultFile.h"

#include <cmath>
#include <cstdio>

namespace {

struct Row {
    const char* key;
    const char* title;
};

constexpr Row rows[] = {
    {"down.median_us", "key-down -> note-on   median"}, {"down.p95_us", "key-down -> note-on   p95"},
    {"down.p99_us", "key-down -> note-on   p99"},       {"down.max_us", "key-down -> note-on   max"},
    {"up.median_us", "key-up -> note-off    median"},   {"up.p95_us", "key-up -> note-off    p95"},
    {"up.p99_us", "key-up -> note-off    p99"},         {"up.max_us", "key-up -> note-off    max"},
};

struct Target {
    const char* key;
    const char* title;
    double mostRatio;
};

constexpr Target targets[] = {
    {"down.median_us", "note-on median", 0.7},
    {"down.p99_us", "note-on p99", 0.3},
};

double ratio(double ours, double reference)
{
    // A reference of zero gives NaN. NaN compares false, so such a target prints as not met.
    return reference > 0 ? ours / reference : std::nan("");
}

} // namespace

int printComparison(const std::string& oursPath, const std::string& referencePath, const std::string& floorPath)
{
    ResultFile ours, reference, floorRun;
    if (!ours.read(oursPath) || !reference.read(referencePath)) {
        std::fprintf(stderr, "kelvara-latency: cannot read %s or %s\n", oursPath.c_str(), referencePath.c_str());
        return 1;
    }
    bool withFloor = !floorPath.empty() && floorRun.read(floorPath);
    for (const char* variant : {"", "_event"}) {
        std::printf("== %s vs %s: %s\n", ours.text("label").c_str(), reference.text("label").c_str(),
                    *variant ? "by JACK's estimated event time" : "by the recorder's clock reading");
        std::printf("  %-30s %10s %10s %8s", "", "ours ms", "ref ms", "ratio");
        if (withFloor)
            std::printf(" %10s", "floor ms");
        std::printf("\n");
        for (const Row& row : rows) {
            std::string key = row.key;
            // The variant goes in before the dot: down.p95_us with _event becomes
            // down_event.p95_us, and the empty variant leaves the key alone.
            key.insert(key.find('.'), variant);
            double a = ours.number(key), b = reference.number(key);
            std::printf("  %-30s %10.3f %10.3f %8.3f", row.title, a / 1000, b / 1000, ratio(a, b));
            if (withFloor)
                std::printf(" %10.3f", floorRun.number(key) / 1000);
            std::printf("\n");
        }
    }
    std::printf("== targets (by the recorder's clock reading)\n");
    for (const Target& t : targets) {
        double r = ratio(ours.number(t.key), reference.number(t.key));
        // With 1800 us against 3000 us the ratio is 0.6, which meets a limit of 0.7.
        std::printf("  %-16s ratio %.3f, target at most %.1f: %s\n", t.title, r, t.mostRatio,
                    r <= t.mostRatio ? "met" : "not met");
    }
    return 0;
}
