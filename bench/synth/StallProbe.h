#pragma once
// Notices when the machine stops: on every processor a real-time thread that
// sleeps a millisecond at a time and keeps every sleep that took far longer.
// A virtual machine whose host takes a processor away for a while (its share
// of the host used up) stops every thread on it, real-time or not, the sound
// server's and the program's too; a dropout during such a stop is the
// machine's, not the program's.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class StallProbe {
  public:
    // Sleeps longer than this are stalls.
    static constexpr int64_t thresholdNs = 20'000'000;
    // Shorter stops, kept for the debug output only: one a little longer
    // than the stream under test can still empty it.
    static constexpr int64_t hiccupNs = 4'000'000;

    StallProbe() = default;
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    void start();
    void stop();
    // Monotonic ns: when each stall began (the sleep's start) and ended.
    std::vector<std::pair<int64_t, int64_t>> stalls();
    // Every sleep longer than hiccupNs, stalls included.
    std::vector<std::pair<int64_t, int64_t>> hiccups();

  private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::pair<int64_t, int64_t>> stalls_;
    std::vector<std::pair<int64_t, int64_t>> hiccups_;
};
