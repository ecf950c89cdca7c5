#pragma once
// What a running process costs, read from /proc: its memory, and per thread
// the processor time and the number of times it was put on a processor.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct MemoryUse {
    uint64_t rssKiB = 0;     // VmRSS
    uint64_t anonKiB = 0;    // RssAnon
    uint64_t fileKiB = 0;    // RssFile
    uint64_t shmemKiB = 0;   // RssShmem: JACK's shared segments land here
    uint64_t peakRssKiB = 0; // VmHWM
    bool valid = false;
};

struct ThreadCounters {
    pid_t tid = 0;
    std::string name;
    uint64_t cpuNs = 0;       // schedstat: time on a processor
    uint64_t timeslices = 0;  // schedstat: times run on a processor
    uint64_t voluntary = 0;   // context switches the thread asked for (sleeps, waits)
    uint64_t involuntary = 0; // preemptions
};

struct ThreadIdle {
    pid_t tid = 0;
    std::string name;
    bool main = false;
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;   // timeslices per second
    double voluntaryPerSecond = 0; // voluntary switches per second
};

namespace probe {

MemoryUse memoryOf(pid_t pid);
std::vector<ThreadCounters> threadsOf(pid_t pid);
// Differences between two samples taken seconds apart; a thread that is in
// only one of them is left out.
std::vector<ThreadIdle> idleBetween(pid_t pid, const std::vector<ThreadCounters>& before,
                                    const std::vector<ThreadCounters>& after, double seconds);
bool isAlive(pid_t pid);

} // namespace probe
