// The arguments the program answers before it starts: --help and --version
// print and end it with 0; anything else is one line on the error stream
// and exit code 2; no argument starts the program.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ArgumentCase {
    const char* name;
    std::vector<const char*> args; // after the program's name
    int exitCode;
    const char* printed;   // the start of what goes to the output stream
    const char* complaint; // the error line, whole
};

void PrintTo(const ArgumentCase& c, std::ostream* out)
{
    *out << c.name;
}

const ArgumentCase argumentCases[] = {
    {"None", {}, -1, "", ""},
    {"Help", {"--help"}, 0, "Usage: kelvara-piano [--help | --version]\n", ""},
    {"Version", {"--version"}, 0, "kelvara-piano " KELVARA_TEST_VERSION "\n", ""},
    {"Unknown", {"--play"}, 2, "", "kelvara-piano: unknown argument '--play' (try --help)\n"},
    {"ShortHelpIsNotKnown", {"-h"}, 2, "", "kelvara-piano: unknown argument '-h' (try --help)\n"},
    {"AFileName", {"song.mid"}, 2, "", "kelvara-piano: unknown argument 'song.mid' (try --help)\n"},
    {"Empty", {""}, 2, "", "kelvara-piano: unknown argument '' (try --help)\n"},
    {"HelpWithMore", {"--help", "now"}, 2, "", "kelvara-piano: unknown argument 'now' (try --help)\n"},
    {"VersionTwice", {"--version", "--version"}, 2, "", "kelvara-piano: unknown argument '--version' (try --help)\n"},
};

class CommandLine : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLine, AnswersOrComplainsInOneLine)
{
    const ArgumentCase& c = GetParam();
    std::vector<const char*> argv{"kelvara-piano"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(commandLineExit(static_cast<int>(argv.size()), argv.data(), out, err), c.exitCode);
    EXPECT_EQ(out.str().substr(0, std::string(c.printed).size()), c.printed);
    if (c.exitCode != 0) {
        EXPECT_EQ(out.str(), "") << "only --help and --version print to the output stream";
    }
    const std::string complaint = err.str();
    EXPECT_EQ(complaint, c.complaint);
    EXPECT_LE(std::count(complaint.begin(), complaint.end(), '\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, ::testing::ValuesIn(argumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
