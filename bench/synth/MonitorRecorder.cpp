/*
 * Captures a monitor source on a background thread and turns clock times into positions in the
 * captured sound. start() opens the stream and launches run(), which appends each block to
 * samples_ and its time with the running frame count to stamps_. The query methods take the same
 * mutex, so they can be called while recording goes on.
 */
#include "MonitorRecorder.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <limits>

int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

bool MonitorRecorder::start(const std::string& source, std::string& error)
{
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = rate;
    sampleFormat.channels = 2;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = readFrames * 2 * sizeof(float);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    int err = 0;
    handle_ = pa_simple_new(nullptr, "kelvara-synth-bench", PA_STREAM_RECORD, source.c_str(), "monitor", &sampleFormat,
                            nullptr, &attr, &err);
    if (!handle_) {
        error = std::string("recording ") + source + ": " + pa_strerror(err);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void MonitorRecorder::stop()
{
    // run() looks at the flag between reads, so the join waits for the read in progress. The
    // handle is freed after the join because that thread still uses it.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (handle_)
        pa_simple_free(handle_);
    handle_ = nullptr;
}

void MonitorRecorder::run()
{
    sched_param param{};
    param.sched_priority = 70;
    realtime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    std::vector<float> buf(readFrames * 2);
    while (!stopping_) {
        int err = 0;
        if (pa_simple_read(handle_, buf.data(), buf.size() * sizeof(float), &err) < 0)
            break;
        // Stamped before taking the lock, so that waiting for a caller copying samples does not
        // make the time late.
        int64_t t = monotonicNs();
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.insert(samples_.end(), buf.begin(), buf.end());
        stamps_.push_back({t, static_cast<int64_t>(samples_.size() / 2)});
    }
}

double MonitorRecorder::frameAt(int64_t tNs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    constexpr int64_t window = 3'000'000'000;
    double best = std::numeric_limits<double>::max();
    for (auto& [stamp, frames] : stamps_) {
        if (stamp < tNs - window || stamp > tNs + window)
            continue;
        // When the first frame was recorded, by this read's account.
        double origin = static_cast<double>(stamp) - static_cast<double>(frames) * 1e9 / rate;
        // A read that wakes late moves its origin later, so the smallest is kept: 48000 frames
        // stamped at 2.000 s give 1.000 s, 96000 at 3.005 s give 1.005 s, and a tNs of 1.5 s then
        // yields frame 24000.
        best = std::min(best, origin);
    }
    if (best == std::numeric_limits<double>::max())
        return -1;
    return (static_cast<double>(tNs) - best) * rate / 1e9;
}

int64_t MonitorRecorder::frameCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(samples_.size() / 2);
}

std::vector<float> MonitorRecorder::frames(int64_t from, int64_t to)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t n = static_cast<int64_t>(samples_.size() / 2);
    from = std::clamp<int64_t>(from, 0, n);
    // Clamped against the adjusted from, so a reversed range comes back empty.
    to = std::clamp<int64_t>(to, from, n);
    return std::vector<float>(samples_.begin() + from * 2, samples_.begin() + to * 2);
}
