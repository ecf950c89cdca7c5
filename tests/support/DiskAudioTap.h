#pragma once
// Listens to SDL's disk audio driver through a named pipe: keeps every byte
// the program plays and when each part of it arrived. The driver writes in
// real time, one callback buffer at a time, so arrival times say which audio
// frame was being played when something else happened.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DiskAudioTap {
  public:
    explicit DiskAudioTap(const std::string& fifoPath);
    ~DiskAudioTap();
    DiskAudioTap(const DiskAudioTap&) = delete;
    DiskAudioTap& operator=(const DiskAudioTap&) = delete;

    bool ready() const { return fd_ >= 0; }
    void stop();
    std::string bytes();
    size_t byteCount();
    // Bytes the program had written when the monotonic clock read tMs;
    // -1 before the first arrival. writeBytes is the size of one of its
    // writes. The C library passes them on two at a time: an arrival comes
    // with the write that overflows its buffer, which it keeps, so the
    // program had written one write more than has arrived; the write between
    // two arrivals is taken to fall half-way. Arrivals are never early, so
    // the answer errs towards too little.
    double bytesWrittenAt(double tMs, size_t writeBytes);
    // Sizes of the arrivals so far (to check the pattern the fit assumes).
    std::vector<size_t> arrivalSizes();

  private:
    void run();

    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::string data_;
    std::vector<std::pair<double, size_t>> arrivals_; // time, total bytes after it
};
