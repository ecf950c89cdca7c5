/*
 * Saves and loads small records through TextStream and checks both the exact bytes and the fields.
 * A record lists its fields once, in exchange(), which serves both directions: saving turns them
 * into key=value lines between a header and a closing tag, loading looks the keys up in the lines
 * read. Nested records go through exchangeSection and become tagged blocks of their own. A load
 * that finds no file or no matching header leaves the fields as they were.
 */
#include "base/TextStream.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct Record : TextStream {
    int32_t number = 7;
    bool flag = false;
    double real = 0.5;
    AnsiString text = "t";
    // The order of these calls is the order of the saved lines; loading goes by key, so the names
    // are part of the file format.
    void exchange() override
    {
        exchangeInt("number", number);
        exchangeBool("flag", flag);
        exchangeDouble("real", real);
        exchangeText("text", text);
    }
};

struct Part : TextStream {
    int32_t value = -1;
    void exchange() override { exchangeInt("value", value); }
};

// A record with nested sections, as the style library has them.
struct Nested : TextStream {
    int32_t top = 0;
    Part parts[11];
    void exchange() override
    {
        exchangeInt("top", top);
        // Eleven parts include part1 and part10, whose names share a prefix. The parts all use the
        // key "value", so only the sections keep them apart.
        for (int i = 0; i < 11; ++i)
            exchangeSection("part" + std::to_string(i), parts[i]);
    }
};

class KeyedText : public testing::Test {
  protected:
    // The numeric locale belongs to the whole process; this fixes the decimal point for C library
    // calls, whatever was set before.
    void SetUp() override { std::setlocale(LC_NUMERIC, "C"); }
    std::string path() const { return folder.file("record.cfg"); }
    TempFolder folder;
};

TEST_F(KeyedText, SaveWritesHeaderFieldsInOrderAndClosingTag)
{
    Record record;
    record.number = -12;
    record.flag = true;
    record.real = 120;
    record.text = "a = b ";
    ASSERT_TRUE(record.save("Kelvara Options", path()));
    EXPECT_EQ(TempFolder::read(path()), "<Kelvara Options>\r\nnumber=-12\r\nflag=true\r\nreal=120\r\n"
                                        "text=a = b \r\n</Kelvara Options>\r\n");
}

TEST_F(KeyedText, SaveWithoutPathOnlyComposes)
{
    Record record;
    // Without a path the result stays in record.lines and the call still succeeds.
    EXPECT_TRUE(record.save("H", ""));
    EXPECT_EQ(Lines(record.lines.begin(), record.lines.end()),
              (Lines{"<H>", "number=7", "flag=false", "real=0.5", "text=t", "</H>"}));
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(KeyedText, RoundTripGivesBackEveryField)
{
    Record written;
    written.number = 2147483647;
    written.flag = true;
    written.real = 0.0125;
    written.text = "x=y;z";
    ASSERT_TRUE(written.save("H", path()));
    Record read;
    ASSERT_TRUE(read.load("H", path()));
    EXPECT_EQ(read.number, written.number);
    EXPECT_EQ(read.flag, written.flag);
    EXPECT_DOUBLE_EQ(read.real, written.real);
    EXPECT_EQ(read.text, written.text);
    // After loading, the lines hold the whole file again.
    EXPECT_EQ(read.lines.count(), 6);
    EXPECT_EQ(read.lines.at(0), "<H>");
}

struct LoadCase {
    const char* name;
    std::string bytes;
    // True needs the exact header on the first line; a missing closing tag or missing keys do not
    // make it false.
    bool loaded;
    int32_t number;
    bool flag;
    double real;
    const char* text;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// TestWithParam would bring in a second testing::Test base beside KeyedText, so only the parameter
// interface is added.
class KeyedTextLoad : public KeyedText, public testing::WithParamInterface<LoadCase> {};

TEST_P(KeyedTextLoad, ReadsWhatTheFileHolds)
{
    const LoadCase& c = GetParam();
    TempFolder::write(path(), c.bytes);
    Record record;
    // The fields are compared after a refused load too, since it must leave the defaults. Without
    // a closing tag the load succeeds but reads no field, and keys after that tag are ignored.
    EXPECT_EQ(record.load("H", path()), c.loaded);
    // Digits at the start count and the rest is dropped: 12abc gives 12, and abc gives 0 rather
    // than the default 7. Of two lines with the same key the first wins.
    EXPECT_EQ(record.number, c.number);
    // Blanks around the word are ignored but its case is not: " true " is read as true, "True" is
    // not.
    EXPECT_EQ(record.flag, c.flag);
    // Text that is no number gives 1.0, neither zero nor the default 0.5.
    EXPECT_DOUBLE_EQ(record.real, c.real);
    // Everything after the first "=" is kept, blanks and further "=" included, so the line
    // text=a=b gives "a=b".
    EXPECT_EQ(record.text, c.text);
}

// Defaults: number 7, flag false, real 0.5, text "t".
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedTextLoad,
    testing::Values(
        LoadCase{"allFields", "<H>\r\nnumber=3\r\nflag=true\r\nreal=2.5\r\ntext=hi\r\n</H>\r\n", true, 3, true, 2.5,
                 "hi"},
        LoadCase{"noFinalLineFeed", "<H>\nnumber=3\nflag=true\nreal=2.5\ntext=hi\n</H>", true, 3, true, 2.5, "hi"},
        LoadCase{"blankBeforeHeader", "\r\n<H>\r\nnumber=3\r\n</H>\r\n", false, 7, false, 0.5, "t"},
        LoadCase{"blankAfterClosingTag", "<H>\r\nnumber=3\r\n</H>\r\n\r\n\r\n", true, 3, false, 0.5, "t"},
        LoadCase{"otherHeader", "<Other>\r\nnumber=3\r\n</Other>\r\n", false, 7, false, 0.5, "t"},
        LoadCase{"headerWithTrailingBlank", "<H> \r\nnumber=3\r\n</H>\r\n", false, 7, false, 0.5, "t"},
        LoadCase{"headerInOtherCase", "<h>\r\nnumber=3\r\n</h>\r\n", false, 7, false, 0.5, "t"},
        LoadCase{"emptyFile", "", false, 7, false, 0.5, "t"},
        LoadCase{"blankFile", "\r\n \t\r\n", false, 7, false, 0.5, "t"},
        LoadCase{"onlyTags", "<H>\r\n</H>\r\n", true, 7, false, 0.5, "t"},
        LoadCase{"closingTagMissing", "<H>\r\nnumber=3\r\n", true, 7, false, 0.5, "t"},
        LoadCase{"leadingBlankBeforeKey", "<H>\r\n \tnumber=3\r\n</H>\r\n", true, 3, false, 0.5, "t"},
        LoadCase{"blankBeforeEquals", "<H>\r\nnumber =3\r\n</H>\r\n", true, 7, false, 0.5, "t"},
        LoadCase{"keyInOtherCase", "<H>\r\nNumber=3\r\n</H>\r\n", true, 7, false, 0.5, "t"},
        LoadCase{"lineWithoutEquals", "<H>\r\nnumber\r\nnumber:3\r\n</H>\r\n", true, 7, false, 0.5, "t"},
        LoadCase{"textAfterFirstEquals", "<H>\r\ntext=a=b\r\n</H>\r\n", true, 7, false, 0.5, "a=b"},
        LoadCase{"textKeepsBlanks", "<H>\r\ntext= a \r\n</H>\r\n", true, 7, false, 0.5, " a "},
        LoadCase{"emptyText", "<H>\r\ntext=\r\n</H>\r\n", true, 7, false, 0.5, ""},
        LoadCase{"boolWithBlanks", "<H>\r\nflag= true \r\n</H>\r\n", true, 7, true, 0.5, "t"},
        LoadCase{"boolCapitalised", "<H>\r\nflag=True\r\n</H>\r\n", true, 7, false, 0.5, "t"},
        LoadCase{"intWithTrailingText", "<H>\r\nnumber=12abc\r\n</H>\r\n", true, 12, false, 0.5, "t"},
        LoadCase{"intWithoutDigits", "<H>\r\nnumber=abc\r\n</H>\r\n", true, 0, false, 0.5, "t"},
        LoadCase{"realWithComma", "<H>\r\nreal=0,5\r\n</H>\r\n", true, 7, false, 0.5, "t"},
        LoadCase{"realUnreadable", "<H>\r\nreal=x\r\n</H>\r\n", true, 7, false, 1.0, "t"},
        LoadCase{"firstOccurrenceWins", "<H>\r\nnumber=1\r\nnumber=2\r\n</H>\r\n", true, 1, false, 0.5, "t"},
        LoadCase{"keyAnywhereInTheFile", "<H>\r\n<inner>\r\nnumber=4\r\n</inner>\r\n</H>\r\n", true, 4, false, 0.5,
                 "t"},
        LoadCase{"keyAfterClosingTagIgnored", "<H>\r\n</H>\r\nnumber=4\r\n", true, 7, false, 0.5, "t"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(KeyedText, MissingFileLeavesTheFields)
{
    Record record;
    record.number = 99;
    EXPECT_FALSE(record.load("H", folder.file("missing.cfg")));
    EXPECT_EQ(record.number, 99);
}

TEST_F(KeyedText, NestedSectionsRoundTripAndKeepTheirOrder)
{
    Nested written;
    written.top = 5;
    for (int i = 0; i < 11; ++i)
        written.parts[i].value = 100 + i;
    ASSERT_TRUE(written.save("N", path()));
    const std::string bytes = TempFolder::read(path());
    const std::string start = "<N>\r\ntop=5\r\n<part0>\r\nvalue=100\r\n</part0>\r\n<part1>\r\n";
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    const std::string end = "<part10>\r\nvalue=110\r\n</part10>\r\n</N>\r\n";
    // The sizes are unsigned: with a shorter file the subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(bytes.size(), end.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);

    Nested read;
    ASSERT_TRUE(read.load("N", path()));
    EXPECT_EQ(read.top, 5);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(read.parts[i].value, 100 + i) << i;
}

// "<part1>" must not match the start of "<part10>", since the tag includes
// its closing ">".
TEST_F(KeyedText, SectionNamesThatShareAPrefixAreToldApart)
{
    // The section part10 comes first, so a match on the bare prefix would give part1 the value 10.
    TempFolder::write(path(), "<N>\r\n<part10>\r\nvalue=10\r\n</part10>\r\n<part1>\r\nvalue=1\r\n</part1>\r\n</N>\r\n");
    Nested read;
    ASSERT_TRUE(read.load("N", path()));
    EXPECT_EQ(read.parts[1].value, 1);
    EXPECT_EQ(read.parts[10].value, 10);
    EXPECT_EQ(read.parts[0].value, -1);
}

TEST_F(KeyedText, ExtractSectionRules)
{
    struct Case {
        const char* name;
        Lines lines;
        Lines section;
    };
    // A line that contains a tag counts wholly as a tag line. A second opening tag before the
    // closing one restarts the section, and a closing tag with no opening before it is skipped.
    // Both tags on one line give nothing, even with a later closing tag.
    for (const Case& c : {
             Case{"plain", {"<s>", "a", "b", "</s>"}, {"a", "b"}},
             Case{"missing", {"a", "b"}, {}},
             Case{"closingMissing", {"<s>", "a"}, {}},
             Case{"closingBeforeOpening", {"</s>", "<s>", "a", "</s>"}, {"a"}},
             Case{"lastOpeningBeforeClosing", {"<s>", "a", "<s>", "b", "</s>", "c", "</s>"}, {"b"}},
             Case{"bothTagsOnOneLine", {"<s></s>", "a", "</s>"}, {}},
             Case{"tagsInsideLines", {"x<s>y", "a", "z</s>"}, {"a"}},
             Case{"firstPairWins", {"<s>", "a", "</s>", "<s>", "b", "</s>"}, {"a"}},
         }) {
        TextStream stream;
        for (const std::string& line : c.lines)
            stream.lines.append(line);
        Text_ target;
        // The target must be cleared even when no section is found, or "stale" would remain.
        target.append("stale");
        stream.extractSection("s", target);
        EXPECT_EQ(Lines(target.begin(), target.end()), c.section) << c.name;
    }
}

TEST_F(KeyedText, ASectionWithoutClosingTagYieldsNoFields)
{
    TempFolder::write(path(), "<N>\r\ntop=2\r\n<part3>\r\nvalue=9\r\n</N>\r\n");
    Nested read;
    ASSERT_TRUE(read.load("N", path()));
    EXPECT_EQ(read.top, 2);
    // The unclosed section is given up as a whole, so value=9 is not read, while top outside it
    // is.
    EXPECT_EQ(read.parts[3].value, -1);
}

TEST_F(KeyedText, OverlongLineIsCutAndReadingGoesOn)
{
    const std::string overlong = "text=" + std::string(30000, 'v');
    TempFolder::write(path(), "<H>\r\n" + overlong + "\r\nnumber=8\r\n</H>\r\n");
    Record record;
    ASSERT_TRUE(record.load("H", path()));
    // The limit of 9999 counts the whole line, so the five bytes of "text=" leave 9994 for the
    // value. The surplus is dropped, and number is read from the next line.
    EXPECT_EQ(record.text, std::string(9999 - 5, 'v'));
    EXPECT_EQ(record.number, 8);
}

TEST_F(KeyedText, SaveIntoAMissingFolderFails)
{
    Record record;
    EXPECT_FALSE(record.save("H", folder.file("gone/record.cfg")));
}

} // namespace
