// The one child process serves the end-to-end tests (output replaced, a
// process group of its own) and the benchmarks (one log appended to, the
// caller's group): each way must do what its caller reads back.
#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Writes to both streams in an order the file must keep, then ends with 3.
const std::vector<std::string> bothStreams = {"sh", "-c", "echo a; echo b >&2; echo c; exit 3"};

TEST(ChildProcess, AProgramThatCannotRunIsNotStarted)
{
    TempFolder dir("child");
    ChildOptions noFolder;
    noFolder.workingFolder = dir.file("missing");
    ChildOptions noLog;
    noLog.stdoutFile = dir.file("missing/out.txt");
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        ChildOptions options;
    };
    const std::vector<Case> cases = {
        {"unknown program", {"kelvara-no-such-program"}, {}},
        {"no such working folder", {"true"}, noFolder},
        {"log in no such folder", {"true"}, noLog},
        {"nothing to run", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess p;
        EXPECT_FALSE(p.start(c.argv, c.options));
        EXPECT_FALSE(p.started());
        EXPECT_FALSE(p.running());
        EXPECT_EQ(p.endState(), "running"); // never ran, so never ended either
    }
}

TEST(ChildProcess, OutputIsReplacedOrAppendedAndOneFileKeepsBothStreamsInOrder)
{
    TempFolder dir("child");
    const std::string log = dir.file("log.txt");

    ChildOptions replace;
    replace.stdoutFile = log;
    replace.stderrFile = log;
    ASSERT_TRUE(TempFolder::write(log, "before\n"));
    {
        ChildProcess p(bothStreams, replace);
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.waitExit(5000), 3);
        EXPECT_EQ(p.endState(), "exit 3");
    }
    EXPECT_EQ(TempFolder::read(log), "a\nb\nc\n");

    ChildProcess again;
    ASSERT_TRUE(again.start(bothStreams, logTo(log)));
    EXPECT_EQ(again.waitExit(5000), 3);
    EXPECT_EQ(TempFolder::read(log), "a\nb\nc\na\nb\nc\n");

    ChildOptions split;
    split.stdoutFile = dir.file("out.txt");
    split.stderrFile = dir.file("err.txt");
    ChildProcess apart(bothStreams, split);
    EXPECT_EQ(apart.waitExit(5000), 3);
    EXPECT_EQ(TempFolder::read(split.stdoutFile), "a\nc\n");
    EXPECT_EQ(TempFolder::read(split.stderrFile), "b\n");
}

TEST(ChildProcess, EndedBySignalAndGroupAsAsked)
{
    ChildProcess own({"sleep", "30"});
    ASSERT_TRUE(own.started());
    EXPECT_EQ(getpgid(own.pid()), own.pid());
    EXPECT_FALSE(own.waitExit(50).has_value());
    own.stop();
    EXPECT_EQ(own.endState(), "signal 15");
    EXPECT_FALSE(own.running());

    ChildProcess shared;
    ASSERT_TRUE(shared.start({"sleep", "30"}, logTo("")));
    EXPECT_EQ(getpgid(shared.pid()), getpgrp());
    shared.stop();
    EXPECT_EQ(shared.waitExit(0), -15);
}

} // namespace
