/*
 * Runs one thread per online processor, each timing its own one-millisecond sleeps on the
 * monotonic clock and recording those that overran. stop joins the threads that start launched,
 * and a later start adds to the lists already recorded. Both lists share one mutex, and readers
 * get copies.
 */
#include "StallProbe.h"

#include "MonitorRecorder.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

StallProbe::~StallProbe()
{
    stop();
}

void StallProbe::start()
{
    stopping_ = false;
    const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    for (long cpu = 0; cpu < cpus; ++cpu)
        threads_.emplace_back([this, cpu] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(static_cast<int>(cpu), &set);
            pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            sched_param param{};
            param.sched_priority = 80;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            while (!stopping_) {
                int64_t before = monotonicNs();
                timespec ms{0, 1'000'000};
                nanosleep(&ms, nullptr);
                int64_t after = monotonicNs();
                // A sleep past thresholdNs enters both lists: one of 25 ms is a hiccup and a
                // stall, one of 6 ms a hiccup alone.
                if (after - before > hiccupNs) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    hiccups_.push_back({before, after});
                    if (after - before > thresholdNs)
                        stalls_.push_back({before, after});
                }
            }
        });
}

void StallProbe::stop()
{
    stopping_ = true;
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

std::vector<std::pair<int64_t, int64_t>> StallProbe::stalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stalls_;
}

std::vector<std::pair<int64_t, int64_t>> StallProbe::hiccups()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hiccups_;
}
