/*
 * Starts a program with posix_spawnp and follows it by polling waitpid without blocking. running()
 * is the one place that collects the exit status: waitExit() and terminate() go through it, and
 * endState() just decodes what it stored. So endState() still says "running" for a program that
 * has ended until one of those calls has noticed.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && !reaped_)
        terminate(2000);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& logPath)
{
    if (argv.empty())
        return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The pointers borrow the strings in argv, and exec needs a null pointer after the last one.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* sink = logPath.empty() ? "/dev/null" : logPath.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, sink, O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the opening of descriptor 1: standard error becomes a copy of it, so both
    // streams land in the same log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int r = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        pid_ = -1;
        return false;
    }
    reaped_ = false;
    return true;
}

bool ChildProcess::running()
{
    if (pid_ <= 0 || reaped_)
        return false;
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    // Once collected, the process id may be given to another process, so reaped_ stops later waits
    // and signals.
    if (r == pid_)
        reaped_ = true;
    return !reaped_;
}

bool ChildProcess::waitExit(int32_t waitMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (running()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ChildProcess::terminate(int32_t waitMs)
{
    if (!running())
        return;
    kill(pid_, SIGTERM);
    if (waitExit(waitMs))
        return;
    kill(pid_, SIGKILL);
    // This wait collects the killed process, which would otherwise stay a zombie.
    waitExit(waitMs);
}

std::string ChildProcess::endState() const
{
    if (!reaped_)
        return "running";
    if (WIFEXITED(status_))
        return "exit " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_))
        return "signal " + std::to_string(WTERMSIG(status_));
    return "unknown";
}
