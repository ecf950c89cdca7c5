#pragma once
// Records the benchmark server's null sink through its monitor source with
// the simple API, on a real-time thread: every read is stamped with the
// monotonic clock, so a key pressed at a known moment can be placed among
// the recorded frames.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

class MonitorRecorder {
  public:
    static constexpr int rate = 48000;
    // Frames per read: the resolution of the stamps (1.3 ms).
    static constexpr int readFrames = 64;

    MonitorRecorder() = default;
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Connects to the server named by $PULSE_SERVER and starts recording
    // source (e.g. "bench.monitor").
    bool start(const std::string& source, std::string& error);
    void stop();

    // The frame being recorded when the monotonic clock read tNs: from the
    // reads whose stamps came soonest after their frames (the lower
    // envelope of stamp minus frame time) within a few seconds of it.
    double frameAt(int64_t tNs);
    int64_t frameCount();
    // Interleaved stereo frames [from, to).
    std::vector<float> frames(int64_t from, int64_t to);
    bool realtime() const { return realtime_.load(); }

  private:
    void run();

    pa_simple* handle_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> realtime_{false};
    std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<std::pair<int64_t, int64_t>> stamps_; // monotonic ns, frames recorded by then
};

int64_t monotonicNs();
