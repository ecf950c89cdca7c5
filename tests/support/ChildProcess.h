#pragma once
// A program started by a test or a benchmark with an argument vector (never a
// shell) and ended by it: its output goes to files, its environment is the
// caller's plus what the caller adds, and the destructor ends it (by its own
// process id) if it is still running.
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ChildOptions {
    std::map<std::string, std::string> env; // added to or replacing the caller's own
    std::vector<std::string> unset;         // removed from the environment
    std::string workingFolder;              // empty: the caller's own
    // Empty: /dev/null. The same file for both gets both streams through one
    // descriptor, in the order they were written.
    std::string stdoutFile;
    std::string stderrFile;
    // Added to what the files hold already (a log shared by several runs)
    // instead of replacing it.
    bool appendOutput = false;
    int inheritFd = -1; // kept open in the child (Xvfb's -displayfd)
    // A process group of its own, so that a terminal's Ctrl+C reaches the
    // caller only and the caller decides how its children end.
    bool ownProcessGroup = true;
    // Run as another user (only when the caller itself is root).
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
};

// Both output streams appended to one log (empty: nowhere), in the caller's
// own process group: how the benchmarks run the programs they measure.
ChildOptions logTo(const std::string& logPath);

class ChildProcess {
  public:
    ChildProcess() = default;
    // Starts at once; started() says whether that worked.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it has no slash). False when the
    // program could not be run at all (not found, its output files or working
    // folder not usable), or when this object runs one already.
    bool start(const std::vector<std::string>& argv, const ChildOptions& options = {});
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // The exit code once the process has ended within the time; nothing if
    // it is still running (or was ended by a signal: then -signal).
    std::optional<int> waitExit(int timeoutMs);
    // SIGTERM, then SIGKILL after graceMs; always reaps.
    void stop(int graceMs = 2000);
    // How it ended: "exit N", "signal N" or "running".
    std::string endState() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Milliseconds of the monotonic clock.
double nowMs();
void sleepMs(int ms);
// Polls until the predicate holds or the time is up.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs, int stepMs = 10)
{
    double end = nowMs() + timeoutMs;
    while (true) {
        if (pred())
            return true;
        if (nowMs() > end)
            return false;
        sleepMs(stepMs);
    }
}
