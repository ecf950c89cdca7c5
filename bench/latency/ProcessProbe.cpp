/*
 * Reads memory and per-thread counters of a running process from the text files under /proc.
 * threadsOf() takes one sample of the counters, and idleBetween() turns two samples into rates,
 * matching threads by id. A process or thread can end at any moment, so files that can't be read
 * give empty results or are skipped rather than reported as errors.
 */
#include "ProcessProbe.h"

#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <sstream>

namespace {

std::string procPath(pid_t pid, pid_t tid, const char* file)
{
    return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/" + file;
}

// Matches the key at the start of a line with its colon, so "voluntary_ctxt_switches" doesn't hit
// the "nonvoluntary_ctxt_switches" line. stoull skips the blanks and stops at the unit: "VmRSS:
// 5120 kB" gives 5120. A missing key gives 0.
uint64_t statusField(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stoull(line.substr(key.size() + 1));
    return 0;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

MemoryUse probe::memoryOf(pid_t pid)
{
    MemoryUse m;
    std::string status = readAll("/proc/" + std::to_string(pid) + "/status");
    if (status.empty())
        return m;
    m.rssKiB = statusField(status, "VmRSS");
    m.anonKiB = statusField(status, "RssAnon");
    m.fileKiB = statusField(status, "RssFile");
    m.shmemKiB = statusField(status, "RssShmem");
    m.peakRssKiB = statusField(status, "VmHWM");
    m.valid = true;
    return m;
}

std::vector<ThreadCounters> probe::threadsOf(pid_t pid)
{
    std::vector<ThreadCounters> out;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent* entry = readdir(d)) {
        // Passes over "." and ".."; the thread directories are named by number.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        ThreadCounters t;
        t.tid = static_cast<pid_t>(std::stol(entry->d_name));
        std::ifstream sched(procPath(pid, t.tid, "schedstat"));
        uint64_t waitNs = 0;
        // Fails when the thread ended after it was listed, and leaves it out.
        if (!(sched >> t.cpuNs >> waitNs >> t.timeslices))
            continue;
        std::string status = readAll(procPath(pid, t.tid, "status"));
        t.voluntary = statusField(status, "voluntary_ctxt_switches");
        t.involuntary = statusField(status, "nonvoluntary_ctxt_switches");
        std::string name = readAll(procPath(pid, t.tid, "comm"));
        while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
            name.pop_back();
        t.name = name;
        out.push_back(t);
    }
    closedir(d);
    return out;
}

std::vector<ThreadIdle> probe::idleBetween(pid_t pid, const std::vector<ThreadCounters>& before,
                                           const std::vector<ThreadCounters>& after, double seconds)
{
    std::vector<ThreadIdle> out;
    for (const ThreadCounters& a : after)
        for (const ThreadCounters& b : before)
            if (a.tid == b.tid) {
                ThreadIdle t;
                t.tid = a.tid;
                t.name = a.name;
                t.main = a.tid == pid;
                // Full use of one processor is 1e9 ns per second, so dividing by seconds * 1e7
                // gives percent: 50000000 ns over 10 s is 0.5 %. seconds must be above 0.
                t.cpuPercent = static_cast<double>(a.cpuNs - b.cpuNs) / (seconds * 1e7);
                t.wakeupsPerSecond = static_cast<double>(a.timeslices - b.timeslices) / seconds;
                t.voluntaryPerSecond = static_cast<double>(a.voluntary - b.voluntary) / seconds;
                out.push_back(t);
            }
    return out;
}

bool probe::isAlive(pid_t pid)
{
    // Signal 0 delivers nothing and only tests whether the process could be signalled. A child
    // that has ended but hasn't been waited for still counts as alive.
    return kill(pid, 0) == 0;
}
