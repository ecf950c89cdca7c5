/*
 * Starts a program with fork and exec and follows it by polling. start prepares strings and flags
 * in the caller, lets the child set up its descriptors, folder and user, and waits on a pipe to
 * learn whether the exec worked. From then on running is the one place that reaps the child and
 * records its status; waitExit, stop and the destructor all go through it, and endState only reads
 * what it recorded.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void sleepMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so an interrupted sleep resumes instead of
    // starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

namespace {

std::vector<std::string> buildEnvironment(const ChildOptions& o)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Removals come before additions, so a name found in both unset and env ends up set.
    for (const std::string& name : o.unset)
        env.erase(name);
    for (const auto& [k, v] : o.env)
        env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env)
        out.push_back(k + "=" + v);
    return out;
}

} // namespace

ChildOptions logTo(const std::string& logPath)
{
    ChildOptions o;
    o.stdoutFile = logPath;
    o.stderrFile = logPath;
    o.appendOutput = true;
    o.ownProcessGroup = false;
    return o;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& o)
{
    start(argv, o);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const ChildOptions& o)
{
    // pid_ is kept after the program ends, so one object starts at most one program; after a
    // failed start it may try again.
    if (argv.empty() || pid_ > 0)
        return false;
    // Everything the child needs is prepared before fork: after it, only
    // calls that are safe in a child of a threaded process are made.
    std::vector<std::string> envStrings = buildEnvironment(o);
    // These pointers lead into envStrings, which must stay alive and unchanged until the fork.
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);
    // execvpe's search happens in the child; resolve nothing here.
    const char* program = args[0].c_str();
    const char* out = o.stdoutFile.empty() ? "/dev/null" : o.stdoutFile.c_str();
    const char* err = o.stderrFile.empty() ? "/dev/null" : o.stderrFile.c_str();
    // Also true when both are empty: the two streams then share one /dev/null descriptor.
    const bool oneLog = o.stdoutFile == o.stderrFile;
    const int outFlags = O_WRONLY | O_CREAT | (o.appendOutput ? O_APPEND : O_TRUNC);
    const char* cwd = o.workingFolder.empty() ? nullptr : o.workingFolder.c_str();
    int keep = o.inheritFd;
    bool ownGroup = o.ownProcessGroup;
    bool setIds = o.uid.has_value() && geteuid() == 0;
    uid_t uid = o.uid.value_or(0);
    gid_t gid = o.gid.value_or(0);
    // The child tells why it could not run the program through this pipe;
    // a successful exec closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;

    pid_t pid = fork();
    if (pid == 0) {
        auto fail = [&](int code) {
            // errno is saved first, since the write could change it.
            int why = errno;
            ssize_t ignored = write(report[1], &why, sizeof why);
            (void)ignored;
            _exit(code);
        };
        if (ownGroup)
            setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int fo = open(out, outFlags, 0644);
        // Sharing one descriptor means sharing one file offset, so neither stream overwrites the
        // other even without O_APPEND.
        int fe = oneLog ? fo : open(err, outFlags, 0644);
        if (in < 0 || fo < 0 || fe < 0)
            fail(126);
        dup2(in, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        // Every other descriptor of the caller closes on exec, but the one
        // asked for.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (keep >= 0)
            fcntl(keep, F_SETFD, 0);
        if (cwd && chdir(cwd) != 0)
            fail(126);
        if (setIds) {
            // The user id goes last: once root is given up, the groups could no longer be changed.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                fail(126);
        }
        // A blocked signal mask survives exec, and a program that inherited one might never
        // receive the SIGTERM from stop.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvpe(program, argp.data(), envp.data());
        fail(127);
    }
    // The parent's copy of the write end must go before the read, which would otherwise never see
    // the pipe close.
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return false;
    }
    int why = 0;
    ssize_t n;
    while ((n = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // Bytes in the pipe mean the program never ran; the child is reaped here because pid_ is not
    // set for it.
    if (n > 0) {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    pid_ = pid;
    status_.reset();
    return true;
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::running()
{
    if (pid_ <= 0 || status_)
        return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // Exit code 3 is stored as 3, an end by SIGTERM as -15, so the sign tells the two apart.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
        return false;
    }
    return r == 0;
}

std::optional<int> ChildProcess::waitExit(int timeoutMs)
{
    // The condition is tested before the clock, so a timeout of 0 still picks up a child that has
    // ended.
    waitUntil([&] { return !running(); }, timeoutMs, 5);
    return status_;
}

void ChildProcess::stop(int graceMs)
{
    if (!running())
        return;
    kill(pid_, SIGTERM);
    // This tests whether there is a status, not its value: an exit code of 0 counts as ended.
    if (!waitExit(graceMs)) {
        kill(pid_, SIGKILL);
        waitExit(5000);
    }
}

std::string ChildProcess::endState() const
{
    if (!status_)
        return "running";
    if (*status_ < 0)
        return "signal " + std::to_string(-*status_);
    return "exit " + std::to_string(*status_);
}
