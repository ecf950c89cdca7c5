/*
 * Writes byte strings to files in a temporary folder, reads them through Text_ and compares the
 * lines, then does the reverse for saving. Reading splits at line feeds, drops carriage returns
 * and cuts a line at 9999 bytes; with trim it also removes trailing lines that hold no visible
 * byte. Saving goes through a second file, the path plus ".tmp", so that a failed save leaves the
 * old file as it was.
 */
#include "base/Text_.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#ifdef __linux__
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

using Lines = std::vector<std::string>;

Lines linesOf(const Text_& text)
{
    return {text.begin(), text.end()};
}

struct ReadCase {
    const char* name;
    std::string bytes;
    Lines trimmed;   // read with trim
    // Here n line feeds give n + 1 lines, so a final one adds an empty line and an empty file
    // still gives one.
    Lines untrimmed; // read without
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextReadFile : public testing::TestWithParam<ReadCase> {};

TEST_P(TextReadFile, SplitsLinesAsWritten)
{
    TempFolder folder;
    const std::string path = folder.file("in.txt");
    TempFolder::write(path, GetParam().bytes);
    Text_ text;
    ASSERT_TRUE(text.readFile(path, true));
    EXPECT_EQ(linesOf(text), GetParam().trimmed);
    // Reading ends with no spare room, whatever the growth step.
    EXPECT_EQ(text.capacity, text.count());
    EXPECT_EQ(text.growthStep, 1000);
    // Reading into the same object replaces its lines; if it appended, the first result would
    // still stand in front.
    ASSERT_TRUE(text.readFile(path, false));
    EXPECT_EQ(linesOf(text), GetParam().untrimmed);
}

const std::string longLine(20000, 'x');
// What passes the limit is dropped up to the next line feed and does not become a line of its own,
// so "next" stays the second line.
const std::string cutLine(9999, 'x');

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReadFile,
    testing::Values(ReadCase{"crlf", "a\r\nb\r\n", {"a", "b"}, {"a", "b", ""}},
                    ReadCase{"lf", "a\nb\n", {"a", "b"}, {"a", "b", ""}},
                    ReadCase{"noFinalLineFeed", "a\nb", {"a", "b"}, {"a", "b"}}, ReadCase{"empty", "", {}, {""}},
                    ReadCase{"blankOnly", "\n\r\n\n", {}, {"", "", "", ""}},
                    ReadCase{"strayCarriageReturn", "x\ry\n", {"xy"}, {"xy", ""}},
                    ReadCase{"innerBlankKept", "a\n\nb\n", {"a", "", "b"}, {"a", "", "b", ""}},
                    // A space is a visible byte; control bytes and bytes above 127 are not.
                    ReadCase{"spaceIsVisible", "a\n \n", {"a", " "}, {"a", " ", ""}},
                    ReadCase{"controlAndHighBytes", "a\n\t\x01\n\xff\xe9\n", {"a"}, {"a", "\t\x01", "\xff\xe9", ""}},
                    ReadCase{"longLineCut", longLine + "\nnext\n", {cutLine, "next"}, {cutLine, "next", ""}},
                    ReadCase{"longLastLineCut", longLine, {cutLine}, {cutLine}},
                    ReadCase{"exactLimitKept", cutLine + "\n", {cutLine}, {cutLine, ""}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(TextFile, MissingFileLeavesTheLines)
{
    TempFolder folder;
    Text_ text;
    text.append("kept");
    EXPECT_FALSE(text.readFile(folder.file("missing.txt"), true));
    EXPECT_EQ(linesOf(text), Lines{"kept"});
}

TEST(TextFile, ManyLinesReadInOrder)
{
    TempFolder folder;
    std::string bytes;
    for (int i = 0; i < 250000; ++i)
        bytes += std::to_string(i) + "\r\n";
    TempFolder::write(folder.file("big.txt"), bytes);
    Text_ text;
    ASSERT_TRUE(text.readFile(folder.file("big.txt"), true));
    // The file ends in a line feed, so without trim there would be 250001.
    ASSERT_EQ(text.count(), 250000);
    EXPECT_EQ(text.at(0), "0");
    EXPECT_EQ(text.at(123456), "123456");
    EXPECT_EQ(text.at(249999), "249999");
}

TEST(TextFile, WritesEveryLineWithCrLf)
{
    TempFolder folder;
    Text_ text;
    text.append("<H>").append("").append("k=v").append("</H>");
    ASSERT_TRUE(text.writeFile(folder.file("out.txt")));
    EXPECT_EQ(TempFolder::read(folder.file("out.txt")), "<H>\r\n\r\nk=v\r\n</H>\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.txt.tmp")));

    Text_ back;
    ASSERT_TRUE(back.readFile(folder.file("out.txt"), false));
    // The last empty line comes from the final CRLF, not from the text that was saved.
    EXPECT_EQ(linesOf(back), (Lines{"<H>", "", "k=v", "</H>", ""}));
}

TEST(TextFile, WritingNoLinesGivesAnEmptyFile)
{
    TempFolder folder;
    TempFolder::write(folder.file("out.txt"), "old");
    Text_ text;
    ASSERT_TRUE(text.writeFile(folder.file("out.txt")));
    EXPECT_EQ(TempFolder::read(folder.file("out.txt")), "");
}

TEST(TextFile, WriteIntoAMissingFolderFails)
{
    TempFolder folder;
    Text_ text;
    text.append("a");
    EXPECT_FALSE(text.writeFile(folder.file("no/such/folder/out.txt")));
}

// The temporary file cannot be created (its name is taken by a folder): the
// save fails and the old file is untouched.
TEST(TextFile, FailedCreateKeepsTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.file("options.cfg");
    TempFolder::write(path, "previous\r\n");
    std::filesystem::create_directory(path + ".tmp");
    Text_ text;
    text.append("new");
    EXPECT_FALSE(text.writeFile(path));
    EXPECT_EQ(TempFolder::read(path), "previous\r\n");
}

#ifdef __linux__
// A write that stops short (the disk is full) must not cost the previous
// file. A file-size limit makes every write beyond 16 bytes fail.
TEST(TextFile, ShortWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempFolder folder;
    const std::string path = folder.file("options.cfg");
    const std::string previous = "<Kelvara Options>\r\nmidiDevice=3\r\n</Kelvara Options>\r\n";
    TempFolder::write(path, previous);

    Text_ text;
    for (int i = 0; i < 100; ++i)
        text.append("a line well over the limit of the file size");

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process; when it is ignored, the
    // write fails with an error instead.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone lets an unprivileged process raise it again.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept until limit and handler are restored, because the limit holds for the
    // whole process, including a test report written to a file.
    const bool written = text.writeFile(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(TempFolder::read(path), previous);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}
#endif

TEST(TextFile, TrimStopsAtTheLastVisibleLine)
{
    Text_ text;
    text.append("a").append("").append("b").append("").append("\x7f").append("\x80").append("");
    text.trimTrailingBlankLines();
    // Trimming goes back past "" and "\x80" and stops at "\x7f", which counts as visible, so seven
    // lines become five and inner blanks stay.
    EXPECT_EQ(linesOf(text), (Lines{"a", "", "b", "", "\x7f"}));

    Text_ blank;
    blank.append("").append("\t");
    blank.trimTrailingBlankLines();
    EXPECT_EQ(blank.count(), 0);
    EXPECT_EQ(blank.capacity, 0);
}

} // namespace
