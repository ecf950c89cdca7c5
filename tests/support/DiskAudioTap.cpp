/*
 * A reader thread moves bytes from the pipe into data_ and notes the time and running total of
 * each arrival. The query methods take the same mutex as the thread, so they may be called while
 * the program is still playing. stop ends the thread but keeps what was collected.
 */
#include "DiskAudioTap.h"

#include "ChildProcess.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

DiskAudioTap::DiskAudioTap(const std::string& fifoPath)
{
    // mkfifo fails if the path exists, so a leftover from an earlier run is removed first.
    unlink(fifoPath.c_str());
    if (mkfifo(fifoPath.c_str(), 0600) != 0)
        return;
    // Opened for reading without waiting for the writer: the program opens
    // its end when its audio device starts.
    fd_ = open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0)
        reader_ = std::thread([this] { run(); });
}

DiskAudioTap::~DiskAudioTap()
{
    stop();
}

void DiskAudioTap::stop()
{
    stopping_ = true;
    // The thread must be gone before the descriptor is closed, as it still polls and reads it. A
    // second call finds nothing to join or close.
    if (reader_.joinable())
        reader_.join();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void DiskAudioTap::run()
{
    std::vector<char> buf(1 << 16);
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // The 5 ms limit lets the loop notice stopping_ even when nothing arrives.
        poll(&p, 1, 5);
        ssize_t n = read(fd_, buf.data(), buf.size());
        double t = nowMs();
        if (n > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            data_.append(buf.data(), static_cast<size_t>(n));
            arrivals_.push_back({t, data_.size()});
        } else {
            // No writer yet, or none any more.
            sleepMs(1);
        }
    }
}

std::string DiskAudioTap::bytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
}

size_t DiskAudioTap::byteCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.size();
}

std::vector<size_t> DiskAudioTap::arrivalSizes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<size_t> sizes;
    size_t before = 0;
    for (auto& [t, total] : arrivals_) {
        sizes.push_back(total - before);
        before = total;
    }
    return sizes;
}

double DiskAudioTap::bytesWrittenAt(double tMs, size_t writeBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Finds the first arrival later than tMs; the one before it is the latest already in.
    auto next = std::upper_bound(arrivals_.begin(), arrivals_.end(), tMs,
                                 [](double t, const std::pair<double, size_t>& a) { return t < a.first; });
    if (next == arrivals_.begin())
        return -1;
    auto last = next - 1;
    double written = static_cast<double>(last->second + writeBytes);
    // With writes of 4096 bytes and arrivals at 100 ms (8192 in total) and 120 ms, 105 ms gives
    // 12288 and 110 ms gives 16384.
    if (next != arrivals_.end() && tMs >= (last->first + next->first) / 2)
        written += static_cast<double>(writeBytes);
    return written;
}
