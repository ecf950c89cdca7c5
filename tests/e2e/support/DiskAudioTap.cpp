/*
 * Captures the audio a program writes to a named pipe and notes when each piece arrived. A reader
 * thread appends to data_ and arrivals_ under mutex_, and the query methods take the same lock, so
 * they can be called while sound is still coming in.
 */
#include "DiskAudioTap.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

DiskAudioTap::DiskAudioTap(const std::string& fifoPath)
{
    // mkfifo fails if the path already exists, so a leftover is removed first.
    unlink(fifoPath.c_str());
    if (mkfifo(fifoPath.c_str(), 0600) != 0)
        return;
    // Opened for reading without waiting for the writer: the program opens
    // its end when its audio device starts.
    fd_ = open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0)
        reader_ = std::thread([this] { run(); });
}

DiskAudioTap::~DiskAudioTap() { stop(); }

void DiskAudioTap::stop()
{
    stopping_ = true;
    // The thread is joined before the descriptor is closed, so it never reads a closed one.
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
        poll(&p, 1, 5);
        ssize_t n = read(fd_, buf.data(), buf.size());
        double t = nowMs();
        if (n > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            data_.append(buf.data(), static_cast<size_t>(n));
            // Stores the running total, not the piece: two reads of 4096 give 4096 and 8192.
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

double DiskAudioTap::bytesWrittenAt(double tMs, double windowMs, size_t writeBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    double st = 0, sb = 0, stt = 0, stb = 0;
    int n = 0;
    for (auto& [t, total] : arrivals_) {
        if (t < tMs - windowMs || t > tMs)
            continue;
        double b = static_cast<double>(total + writeBytes);
        double u = t - tMs; // centred, so the sums keep their precision
        st += u;
        sb += b;
        stt += u * u;
        stb += u * b;
        ++n;
    }
    if (n < 2)
        return -1;
    // Least-squares slope in bytes per millisecond. With writeBytes 0, totals of 1000 at u = -20
    // and 2000 at u = -10 give slope 100 and 3000 at tMs.
    double slope = (n * stb - st * sb) / (n * stt - st * st);
    // The fitted line at u = 0, that is at tMs.
    return (sb - slope * st) / n;
}
