/*
 * Checks how numbers, booleans and separated lists turn into text and back. Value tables feed one
 * assertion per conversion, and the smaller functions loop over tables of their own. Calls that
 * pass a separator are checked for point and comma alike; calls without one take it from the
 * process locale. The last tests therefore change LC_NUMERIC, which the whole process shares: each
 * sets the locale it needs, and the comma fixture puts "C" back afterwards.
 */
#include "base/Conversions.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this; it hands our environment to the spawned
// compiler.
extern char** environ;
#endif

namespace {

struct DoubleText {
    double value;
    const char* point; // with "." as the separator
    const char* comma; // with ","
};

// GoogleTest finds this by argument type, so it must stay in the namespace of the struct; without
// it a failing case is printed as raw bytes.
void PrintTo(const DoubleText& c, std::ostream* os)
{
    *os << c.point;
}

class DoubleToText : public testing::TestWithParam<DoubleText> {};

// The same value goes through both separators, so the comma may change nothing but the mark
// itself.
TEST_P(DoubleToText, ChoosesTheFormByMagnitude)
{
    EXPECT_EQ(doubleToText(GetParam().value, '.'), GetParam().point);
    EXPECT_EQ(doubleToText(GetParam().value, ','), GetParam().comma);
}

// Trailing zeros go, and so does a bare separator: 120 gives "120", not "120.0". The form is
// chosen before rounding, so 999.96 stays fixed and gives "1000", while 1000 itself gives "1e+3".
// Rounding can also carry into the exponent: 99999 is 9.9999e4, which at three decimals becomes
// 10.000e4 and is written "1e+5". Negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(Forms, DoubleToText,
                         testing::Values(DoubleText{0, "0", "0"},                // general form
                                         DoubleText{-0.0, "0", "0"},             //
                                         DoubleText{123.456, "123.5", "123,5"},  // one decimal
                                         DoubleText{120, "120", "120"},          //
                                         DoubleText{999.96, "1000", "1000"},     // rounds up, stays fixed
                                         DoubleText{12.3456, "12.35", "12,35"},  // two decimals
                                         DoubleText{99.999, "100", "100"},       //
                                         DoubleText{1.5, "1.5", "1,5"},          // three decimals
                                         DoubleText{2, "2", "2"},                //
                                         DoubleText{1.23456, "1.235", "1,235"},  //
                                         DoubleText{0.5, "0.5", "0,5"},          // four decimals
                                         DoubleText{-0.25, "-0.25", "-0,25"},    //
                                         DoubleText{0.75, "0.75", "0,75"},       //
                                         DoubleText{0.0125, "0.0125", "0,0125"}, // five decimals
                                         DoubleText{0.01, "0.01", "0,01"},       // just below 0.01 in single precision
                                         DoubleText{0.012345, "0.01235", "0,01235"},
                                         DoubleText{1000, "1e+3", "1e+3"}, // scientific
                                         DoubleText{12345.6, "1.235e+4", "1,235e+4"},
                                         DoubleText{-12345.6, "-1.235e+4", "-1,235e+4"},
                                         DoubleText{0.001, "1e-3", "1e-3"}, DoubleText{0.005, "5e-3", "5e-3"},
                                         DoubleText{99999, "1e+5", "1e+5"}, DoubleText{1e300, "1e+300", "1e+300"},
                                         DoubleText{2.5e-7, "2.5e-7", "2,5e-7"}));

struct TextDouble {
    const char* text;
    char separator;
    // 1.0 also stands for unreadable text, so a caller can't tell "x" from "1".
    double expected;
};

void PrintTo(const TextDouble& c, std::ostream* os)
{
    *os << '"' << c.text << "\" with " << c.separator;
}

class TextToDouble : public testing::TestWithParam<TextDouble> {};

// The separator argument doesn't limit what is read: "2.5" is 2.5 under a comma too.
TEST_P(TextToDouble, ReadsEitherNotationOrGivesOne)
{
    EXPECT_DOUBLE_EQ(textToDouble(GetParam().text, GetParam().separator), GetParam().expected)
        << "\"" << GetParam().text << "\" with '" << GetParam().separator << "'";
}

// The whole text must be a number, apart from blanks around it: "12abc" gives 1, not 12. A second
// mark of either kind spoils it, as in "1,5.5". Infinity, NaN, hexadecimal and an overflowing
// "1e999" also fall back to 1, but "0" is a proper number and stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToDouble,
    testing::Values(TextDouble{"2.5", '.', 2.5}, TextDouble{"2.5", ',', 2.5}, TextDouble{"0,5", '.', 0.5},
                    TextDouble{"0,5", ',', 0.5}, TextDouble{"", '.', 1.0}, TextDouble{"", ',', 1.0},
                    TextDouble{"x", '.', 1.0}, TextDouble{"x", ',', 1.0}, TextDouble{"12abc", '.', 1.0},
                    TextDouble{" 0.25 ", '.', 0.25}, TextDouble{"-1.5e2", '.', -150}, TextDouble{"+3", ',', 3},
                    TextDouble{"1,235e+4", '.', 12350}, TextDouble{".5", '.', 0.5}, TextDouble{"5.", ',', 5},
                    TextDouble{"1e", '.', 1.0}, TextDouble{"-", '.', 1.0}, TextDouble{"1.000.5", '.', 1.0},
                    TextDouble{"1,5.5", ',', 1.0}, TextDouble{"inf", '.', 1.0}, TextDouble{"nan", '.', 1.0},
                    TextDouble{"0x10", '.', 1.0}, TextDouble{"1e999", '.', 1.0}, TextDouble{"0", '.', 0}));

// The values have at most four significant digits, so the rounding in doubleToText takes nothing
// from them; 123.456 would come back as 123.5. This suite doesn't clash with the fixture of the
// same name, whose tests run under the "Cases/" prefix.
TEST(TextToDouble, ReadsBackWhatDoubleToTextWrote)
{
    for (char separator : {'.', ','}) {
        for (double value : {0.75, -12.5, 0.0125, 340.5, 3.0, 1e-3, -2.5e7}) {
            EXPECT_DOUBLE_EQ(textToDouble(doubleToText(value, separator), separator), value)
                << value << " with '" << separator << "'";
        }
    }
}

struct TextInt {
    const char* text;
    int32_t expected;
};

void PrintTo(const TextInt& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class TextToInt : public testing::TestWithParam<TextInt> {};

TEST_P(TextToInt, ReadsTheLeadingDigits)
{
    EXPECT_EQ(textToInt(GetParam().text), GetParam().expected) << GetParam().text;
}

// Unlike textToDouble, this stops at the first character that doesn't fit and keeps what it has,
// with 0 when there is no digit. The sign must touch the digits, so "- 5" gives 0. Leading zeros
// don't mean octal, and values out of range stop at the nearest int32_t limit.
INSTANTIATE_TEST_SUITE_P(Cases, TextToInt,
                         testing::Values(TextInt{" -42x", -42}, TextInt{"12abc", 12}, TextInt{"abc", 0}, TextInt{"", 0},
                                         TextInt{"+7", 7}, TextInt{"- 5", 0}, TextInt{"\t3", 3}, TextInt{"3 4", 3},
                                         TextInt{"0012", 12}, TextInt{"-2147483648", INT32_MIN},
                                         TextInt{"2147483647", INT32_MAX}, TextInt{"99999999999999999999", INT32_MAX},
                                         TextInt{"-99999999999", INT32_MIN}));

TEST(IntToText, PlainDecimal)
{
    EXPECT_EQ(intToText(0), "0");
    EXPECT_EQ(intToText(-2), "-2");
    EXPECT_EQ(intToText(1234567), "1234567");
    // The smallest int32_t has no positive counterpart, so a conversion that negates first would
    // overflow here.
    EXPECT_EQ(intToText(INT32_MIN), "-2147483648");
}

// Blanks around the word are dropped, but case counts and "1" is not true.
TEST(TextToBool, TrueOnlyForExactTrue)
{
    struct Case {
        const char* text;
        bool expected;
    };
    for (const Case& c :
         {Case{"true", true}, Case{" true ", true}, Case{"\ttrue\r", true}, Case{"True", false}, Case{"TRUE", false},
          Case{"", false}, Case{"truex", false}, Case{"1", false}, Case{"t rue", false}}) {
        EXPECT_EQ(textToBool(c.text), c.expected) << "\"" << c.text << "\"";
    }
    EXPECT_EQ(boolToText(true), "true");
    EXPECT_EQ(boolToText(false), "false");
}

TEST(SplitAt, SplitsAtTheFirstSeparator)
{
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        bool found;
    };
    for (const Case& c : {Case{"abc", "abc", "", false}, Case{"=x", "", "x", true},
                          Case{"name=a=b", "name", "a=b", true}, Case{"a=", "a", "", true}, Case{"", "", "", false}}) {
        // Both outputs start with old text, so a case fails if splitAt leaves either one
        // unwritten, even when no separator is found.
        AnsiString left = "old", right = "old";
        EXPECT_EQ(splitAt(c.text, '=', left, right), c.found) << c.text;
        EXPECT_EQ(left, c.left) << c.text;
        EXPECT_EQ(right, c.right) << c.text;
    }
}

// Here the input is also the left output: storing "key" before "value" has been taken out would
// lose the right part.
TEST(SplitAt, TextMayBeOneOfTheOutputs)
{
    AnsiString text = "key=value", right;
    splitAt(text, '=', text, right);
    EXPECT_EQ(text, "key");
    EXPECT_EQ(right, "value");
}

// There is one piece more than there are separators: "a;b;;c" has three and gives four, one of
// them empty. Empty text gives a single empty piece.
TEST(SplitList, GivesEveryPieceAndAtLeastOne)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    for (const Case& c : {Case{"a;b;;c", {"a", "b", "", "c"}}, Case{"", {""}}, Case{"a;", {"a", ""}},
                          Case{";", {"", ""}}, Case{"60;100;0;1", {"60", "100", "0", "1"}}}) {
        Llist<AnsiString> pieces;
        // The list must be replaced, not added to, so this entry may not survive the split.
        pieces.append("left over");
        splitList(c.text, ';', pieces);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces) << c.text;
    }
}

// The separator is the process locale's. A locale with a decimal comma is
// looked for among the installed ones, else compiled into a temporary folder.
class CommaLocale : public testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"}) {
            // Finding the locale is not enough; the separator it really yields decides.
            if (std::setlocale(LC_NUMERIC, name) != nullptr && decimalSeparator() == ',')
                return;
        }
#ifdef __linux__
        if (compileLocale())
            return;
#endif
        std::setlocale(LC_NUMERIC, "C");
        // Skipping in SetUp keeps the test body from running, but TearDown still runs.
        GTEST_SKIP() << "no locale with a decimal comma could be had";
    }

    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
#ifdef __linux__
        // Left set, this would keep sending later locale lookups to the temporary folder.
        unsetenv("LOCPATH");
#endif
    }

#ifdef __linux__
    static bool compileLocale()
    {
        namespace fs = std::filesystem;
        const fs::path folder = fs::temp_directory_path() / "kelvara-test-locales";
        // The folder bears the exact name given to setlocale below, because that is what the C
        // library looks for under LOCPATH.
        const std::string target = (folder / "de_DE.UTF-8").string();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!fs::exists(target, ec)) {
            // Compiled under a name of its own and moved into place, so that
            // test runs side by side never see a half-written locale.
            const std::string partial = target + "." + std::to_string(getpid());
            const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", partial.c_str(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const int spawned =
                posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char* const*>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            // posix_spawnp returns its error directly, for instance when localedef isn't
            // installed.
            if (spawned != 0)
                return false;
            int status = 0;
            // The exit status isn't examined; whether setlocale accepts the result decides at the
            // end.
            waitpid(pid, &status, 0);
            fs::rename(partial, target, ec);
            // After a successful move nothing is left to remove. If another run was first, the
            // move onto its filled folder fails and this clears our copy.
            fs::remove_all(partial, ec);
        }
        setenv("LOCPATH", folder.string().c_str(), 1);
        return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && decimalSeparator() == ',';
    }
#endif
};

TEST_F(CommaLocale, WritesACommaAndReadsBothNotations)
{
    EXPECT_EQ(decimalSeparator(), ',');
    EXPECT_EQ(doubleToText(0.5), "0,5");
    EXPECT_EQ(doubleToText(12345.6), "1,235e+4");
    EXPECT_DOUBLE_EQ(textToDouble("0,5"), 0.5);
    EXPECT_DOUBLE_EQ(textToDouble("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(textToDouble("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(textToDouble("x"), 1.0);
}

// Sets "C" itself, so the result doesn't depend on which test ran before.
TEST(PointLocale, WritesAPointAndReadsBothNotations)
{
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(decimalSeparator(), '.');
    EXPECT_EQ(doubleToText(0.5), "0.5");
    EXPECT_DOUBLE_EQ(textToDouble("0,5"), 0.5);
    EXPECT_DOUBLE_EQ(textToDouble("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(textToDouble("x"), 1.0);
}

} // namespace
