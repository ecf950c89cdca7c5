#pragma once
// A program started by the harness with an argument vector (no shell), its
// output sent to a log file, and ended within bounded waits.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it has no slash) in the
    // harness's environment. Output goes to logPath, or nowhere when empty.
    bool start(const std::vector<std::string>& argv, const std::string& logPath);
    pid_t pid() const { return pid_; }
    bool running();
    // Waits at most waitMs for the program to end by itself.
    bool waitExit(int32_t waitMs);
    // SIGTERM, then SIGKILL if it is still there after waitMs.
    void terminate(int32_t waitMs);
    // How it ended: "exit N", "signal N" or "running".
    std::string endState() const;

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};
