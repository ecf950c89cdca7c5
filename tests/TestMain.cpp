// Test entry point: the folders the tests read from and write pictures to are
// those of this build unless the environment names others. A test program
// that crashes prints where, so that a rare crash on a machine we cannot
// look at afterwards still says something.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KELVARA_CRASH_TRACE 1
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#endif

namespace {

void setDefault(const char* name, const char* value)
{
    if (std::getenv(name))
        return;
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 0);
#endif
}

#ifdef KELVARA_CRASH_TRACE
void writeText(const char* text)
{
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// The signal's own action follows: the test still fails as a crash.
void traceCrash(int signal)
{
    writeText("\n*** ");
    writeText(strsignal(signal));
    char thread[32] = "?";
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    writeText(" in thread ");
    writeText(thread);
    writeText(", stack:\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    raise(signal);
}

void traceCrashes()
{
    // The first backtrace loads what it needs; in the handler it must not.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = traceCrash;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &action, nullptr);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    setDefault("KELVARA_SOURCE_DIR", KELVARA_TEST_SOURCE_DIR);
    setDefault("KELVARA_OUT_DIR", KELVARA_TEST_OUT_DIR);
#ifdef KELVARA_CRASH_TRACE
    traceCrashes();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
