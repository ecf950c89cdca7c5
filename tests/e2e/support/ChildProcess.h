#pragma once
// A program started by a test, ended by the test: its output goes to files,
// its environment is the test's plus what the test adds, and the destructor
// ends it (by its own process id) if it is still running.
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ChildOptions {
    std::map<std::string, std::string> env; // added to or replacing the test's own
    std::vector<std::string> unset;         // removed from the environment
    std::string workingFolder;              // empty: the test's own
    std::string stdoutFile;                 // empty: /dev/null
    std::string stderrFile;                 // empty: /dev/null
    int inheritFd = -1;                     // kept open in the child (Xvfb's -displayfd)
    // Run as another user (only when the test itself is root).
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
};

class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // The exit code once the process has ended within the time; nothing if
    // it is still running (or was ended by a signal: then -signal).
    std::optional<int> waitExit(int timeoutMs);
    // SIGTERM, then SIGKILL after graceMs; always reaps.
    void stop(int graceMs = 2000);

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
