/*
 * Checks that Options reads its settings when it is constructed and writes them back when it is
 * destroyed. That is why many tests put the object in an inner block and look at the file only
 * after it. The fixture supplies one temporary folder as the program folder and another for the
 * user's configuration, and the tests vary which of them can be used. Files are compared whole, so
 * key order and line ends count as well as values.
 */
#include "app/Options.h"
#include "platform/Files.h"
#include "platform/headless/Headless.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Serves both as input and as the exact text expected back. The values are strings so that a case
// can pass something no Options would write, such as "TRUE" or "many".
std::string fiveLines(const std::string& device, const std::string& labels, const std::string& white)
{
    return "<Kelvara Options>\r\nmidiDevice=" + device + "\r\nshowKeyAssignment=" + labels + "\r\nwhiteModel=" + white +
           "\r\n</Kelvara Options>\r\n";
}

class OptionsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        headless::reset();
        headless::setProgramFolder(program.path());
        headless::setUserConfigFolder(config.file("kelvara"));
    }
    // Built the way the program joins paths: the separator is the platform's.
    std::string programFile() const { return plat::joinPath(program.path(), "options.cfg"); }
    // As fixture members the folders outlive every Options in a test body, including one whose
    // destructor writes at the closing brace.
    TempFolder program;
    TempFolder config;
};

TEST_F(OptionsTest, FirstRunUsesDefaultsAndWritesTheFileAtTheEnd)
{
    {
        Options options;
        // -2 means that no device was ever chosen; -1 is already taken by the mapper.
        EXPECT_EQ(options.midiDevice, -2);
        EXPECT_FALSE(options.showKeyAssignment);
        EXPECT_TRUE(options.whiteModel);
        EXPECT_EQ(options.path, programFile());
        EXPECT_FALSE(std::filesystem::exists(programFile())); // nothing written before the end
    }
    // The block's end ran the destructor, so the defaults are now on disk although nothing was
    // changed.
    EXPECT_EQ(TempFolder::read(programFile()), fiveLines("-2", "false", "true"));
}

TEST_F(OptionsTest, ChangedValuesAreWrittenAndReadBack)
{
    {
        Options options;
        options.midiDevice = 3;
        options.showKeyAssignment = true;
        options.whiteModel = false;
    }
    EXPECT_EQ(TempFolder::read(programFile()), fiveLines("3", "true", "false"));
    // Built only after the first object is gone, since the new values reach the file no earlier.
    Options again;
    EXPECT_EQ(again.midiDevice, 3);
    EXPECT_TRUE(again.showKeyAssignment);
    EXPECT_FALSE(again.whiteModel);
}

struct FileCase {
    const char* name;
    // A std::string and not a char pointer, because one case contains zero bytes.
    std::string bytes;
    int32_t midiDevice;
    bool showKeyAssignment;
    bool whiteModel;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class OptionsFile : public OptionsTest, public testing::WithParamInterface<FileCase> {};

TEST_P(OptionsFile, ReadsWhatItCanAndRewritesAllThree)
{
    const FileCase& c = GetParam();
    TempFolder::write(programFile(), c.bytes);
    {
        Options options;
        EXPECT_EQ(options.midiDevice, c.midiDevice);
        EXPECT_EQ(options.showKeyAssignment, c.showKeyAssignment);
        EXPECT_EQ(options.whiteModel, c.whiteModel);
    }
    // The expected text is built from the values read, not from the input. A device of "many"
    // reads as 0 and so comes back as "midiDevice=0", and a rejected file is replaced by the
    // defaults.
    EXPECT_EQ(TempFolder::read(programFile()),
              fiveLines(std::to_string(c.midiDevice), c.showKeyAssignment ? "true" : "false",
                        c.whiteModel ? "true" : "false"));
}

// A key that is absent keeps its default, but a flag that is present is true only for exactly
// "true": "True" turns whiteModel off although its default is on. The header must be the very
// first line and the closing tag must be there, otherwise every value in the file is ignored, as
// with midiDevice=5 in the last case. Plain line feeds are accepted, and so is a last line without
// a break. The noise case passes its length because a zero byte would end a plain C string.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsFile,
    testing::Values(
        FileCase{"allThree", fiveLines("1", "true", "false"), 1, true, false},
        FileCase{"mapper", fiveLines("-1", "false", "true"), -1, false, true},
        FileCase{"onlyWhiteModel", "<Kelvara Options>\r\nwhiteModel=false\r\n</Kelvara Options>\r\n", -2, false, false},
        FileCase{"capitalTrue", fiveLines("0", "TRUE", "True"), 0, false, false},
        FileCase{"otherHeader", "<Other Options>\r\nmidiDevice=4\r\nwhiteModel=false\r\n</Other Options>\r\n", -2,
                 false, true},
        FileCase{"blankLineFirst", "\r\n" + fiveLines("4", "true", "false"), -2, false, true},
        FileCase{"emptyFile", "", -2, false, true},
        FileCase{"binaryNoise", std::string("\x00\xff\x13<Kelvara\x00", 10), -2, false, true},
        FileCase{"deviceNotANumber", fiveLines("many", "true", "true"), 0, true, true},
        FileCase{"unixLineEnds", "<Kelvara Options>\nmidiDevice=2\nshowKeyAssignment=true\n</Kelvara Options>", 2, true,
                 true},
        FileCase{"closingTagMissing", "<Kelvara Options>\r\nmidiDevice=5\r\n", -2, false, true}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The device's name: read as it stands (blanks, "=" and all), written right
// after the index; an empty or missing name is not written, so such a file
// keeps its five lines.
struct NameCase {
    const char* name;
    std::string lines; // between the header and the two flags
    std::string read;
    // The complete line with its line break, or nothing when no name line may appear.
    std::string written;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeviceName : public OptionsTest, public testing::WithParamInterface<NameCase> {};

TEST_P(DeviceName, IsReadAsItStandsAndWrittenOnlyWhenSet)
{
    const NameCase& c = GetParam();
    const std::string head = "<Kelvara Options>\r\n";
    // The two flags hold their defaults, so only the lines in between differ from case to case.
    const std::string tail = "showKeyAssignment=false\r\nwhiteModel=true\r\n</Kelvara Options>\r\n";
    TempFolder::write(programFile(), head + c.lines + tail);
    {
        Options options;
        EXPECT_EQ(options.midiDeviceName, c.read);
        // Every row must therefore contain midiDevice=2, wherever its name line stands.
        EXPECT_EQ(options.midiDevice, 2);
    }
    // The index is written first even if the file had the name before it.
    EXPECT_EQ(TempFolder::read(programFile()), head + "midiDevice=2\r\n" + c.written + tail);
    // Reading the rewritten file shows that the name survives a round trip, outer blanks included.
    Options again;
    EXPECT_EQ(again.midiDeviceName, c.read);
}

// Only the first "=" separates key from value, so " a=b " is kept whole. Of two name lines the
// first counts, and the second is gone after the rewrite.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceName,
    testing::Values(
        NameCase{"plain", "midiDevice=2\r\nmidiDeviceName=B:in\r\n", "B:in", "midiDeviceName=B:in\r\n"},
        NameCase{"beforeTheIndex", "midiDeviceName=Synth\r\nmidiDevice=2\r\n", "Synth", "midiDeviceName=Synth\r\n"},
        NameCase{"blanksAndEquals", "midiDevice=2\r\nmidiDeviceName= a=b \r\n", " a=b ", "midiDeviceName= a=b \r\n"},
        NameCase{"empty", "midiDevice=2\r\nmidiDeviceName=\r\n", "", ""},
        NameCase{"missing", "midiDevice=2\r\n", "", ""},
        NameCase{"firstOfTwo", "midiDevice=2\r\nmidiDeviceName=A\r\nmidiDeviceName=B\r\n", "A",
                 "midiDeviceName=A\r\n"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(OptionsTest, ReadOnlyProgramFolderUsesTheConfigFolder)
{
    // A folder that doesn't exist can't take the file, which stands in here for any program folder
    // that refuses writing.
    const std::string missing = program.file("not-a-folder");
    headless::setProgramFolder(missing);
    {
        Options options;
        EXPECT_EQ(options.path, plat::joinPath(config.file("kelvara"), "options.cfg"));
        options.whiteModel = false;
    }
    EXPECT_EQ(TempFolder::read(plat::joinPath(config.file("kelvara"), "options.cfg")),
              fiveLines("-2", "false", "false"));
    // Finds the changed flag only if reading picks the same config folder as writing did.
    Options again;
    EXPECT_FALSE(again.whiteModel);
}

// An administrator's options.cfg beside a program the user cannot write:
// read while the user has no copy of their own, written to the user's
// folder, and from then on the user's copy wins.
TEST_F(OptionsTest, ReadOnlyProgramFolderStartsFromTheCopyBesideIt)
{
    // The folder can be read but not written, so the place settings are read from and the place
    // they are saved to differ on the first run.
    headless::setReadOnlyFolder(program.path());
    const std::string userFile = plat::joinPath(config.file("kelvara"), "options.cfg");
    TempFolder::write(programFile(), fiveLines("3", "true", "false"));
    {
        Options options;
        EXPECT_EQ(options.path, userFile);
        EXPECT_EQ(options.midiDevice, 3);
        EXPECT_TRUE(options.showKeyAssignment);
        EXPECT_FALSE(options.whiteModel);
        options.midiDevice = 1;
    }
    EXPECT_EQ(TempFolder::read(userFile), fiveLines("1", "true", "false"));
    // The shared copy must keep its 3 while the user's own file now says 1.
    EXPECT_EQ(TempFolder::read(programFile()), fiveLines("3", "true", "false"));
    {
        Options again;
        // The two files disagree at this point, so a 1 proves that the user's copy was read.
        EXPECT_EQ(again.midiDevice, 1);
        again.whiteModel = true;
    }
    EXPECT_EQ(TempFolder::read(userFile), fiveLines("1", "true", "true"));
    // A damaged copy beside the program is not taken: defaults, as always.
    std::filesystem::remove(userFile);
    // The user's copy had to go first, since it would win and this file would never be looked at.
    // The foreign header then makes the reader drop the 4.
    TempFolder::write(programFile(), "<Other Options>\r\nmidiDevice=4\r\n");
    Options fresh;
    EXPECT_EQ(fresh.midiDevice, -2);
    EXPECT_TRUE(fresh.whiteModel);
}

TEST_F(OptionsTest, NoConfigFolderFallsBackToTheProgramFolder)
{
    const std::string missing = program.file("not-a-folder");
    headless::setProgramFolder(missing);
    headless::setUserConfigFolder("");
    // Only the path is asked for; no Options is built whose destructor would try to write there.
    EXPECT_EQ(Options::optionsPath(), plat::joinPath(missing, "options.cfg"));
}

// The folder vanishes while the program runs: the settings are lost
// quietly and nothing is left behind.
TEST_F(OptionsTest, UnwritableAtTheEndIsQuiet)
{
    const std::string folder = program.file("portable");
    // The folder has to exist while Options is constructed, so that it is accepted as the place to
    // save.
    std::filesystem::create_directory(folder);
    headless::setProgramFolder(folder);
    // Held by pointer so that the destructor runs at a chosen moment, after the folder has been
    // removed.
    auto options = std::make_unique<Options>();
    std::filesystem::remove_all(folder);
    options.reset();
    // The failed save must not bring the folder back either.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
