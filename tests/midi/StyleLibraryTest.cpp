/*
 * Checks how a StyleLibrary fills its arpeggio and base style slots from the text of styles.cfg,
 * and which folder that file is taken from. The fixture makes a temporary folder the program
 * folder, and libraryWith writes a body between the expected header tags there. A library is then
 * built either from that path or with no argument, in which case it looks for the file itself.
 * Slots that no section names must keep the defaults that expectDefaults spells out.
 */
#include "midi/StyleLibrary.h"
#include "platform/Files.h"
#include "platform/headless/Headless.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

class StyleLibraryTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // The C library's number parsing follows this process-wide setting, so a locale left by
        // other code could change how "0.5" reads.
        std::setlocale(LC_NUMERIC, "C");
        headless::reset();
        // Library lookups now start in the test's own folder, which holds no styles.cfg until a
        // test writes one.
        headless::setProgramFolder(folder.path());
    }
    // A library file with the given body between the header tags.
    std::string libraryWith(const std::string& body) const
    {
        // The file lies in the program folder itself, so a library built without a path finds it
        // too. The body must end with its own line break, because the closing tag follows
        // directly.
        const std::string path = folder.file("styles.cfg");
        TempFolder::write(path, "<Vorelin Base Styles>\r\n" + body + "</Vorelin Base Styles>\r\n");
        return path;
    }
    TempFolder folder;
};

// ASSERT leaves this helper at the first mismatch, so a badly read file gives one failure and not
// hundreds. It doesn't end the calling test.
void expectDefaults(const StyleLibrary& library)
{
    for (const ArpeggioStyle& arp : library.arpeggioStyles) {
        ASSERT_EQ(arp.name, "");
        ASSERT_EQ(arp.length, 16);
        ASSERT_EQ(arp.notes.count(), 0);
    }
    for (const BaseStyle& style : library.baseStyles) {
        ASSERT_EQ(style.name, "");
        ASSERT_EQ(style.bpm, 120);
        ASSERT_EQ(style.stepsPerBeat, 4);
        ASSERT_EQ(style.shuffle, 0.0);
        for (int i = 0; i < BaseStyle::partCount; ++i) {
            ASSERT_EQ(style.prog[i], 0);
            ASSERT_EQ(style.vol[i], 100);
            ASSERT_EQ(style.key[i], 0);
            ASSERT_EQ(style.mode[i], 0);
            ASSERT_EQ(style.arp[i], 0);
        }
    }
}

TEST_F(StyleLibraryTest, NoFileLeavesEverySlotAtItsDefaults)
{
    StyleLibrary library;
    expectDefaults(library);
}

TEST_F(StyleLibraryTest, ForeignHeaderLeavesEverySlotAtItsDefaults)
{
    // The section inside is well formed; the header alone makes the reader pass over the whole
    // file.
    TempFolder::write(folder.file("styles.cfg"),
                      "<Kelvara Options>\r\n<arp0>\r\nname=x\r\n</arp0>\r\n</Kelvara Options>\r\n");
    StyleLibrary library;
    expectDefaults(library);
}

// The expected values stand in the order of the line's fields: key, velocity, position, length.
struct NoteLineCase {
    const char* line;
    int32_t key, vel, pos;
    double len;
};

void PrintTo(const NoteLineCase& c, std::ostream* os)
{
    *os << c.line;
}

class ArpeggioNoteLine : public StyleLibraryTest, public testing::WithParamInterface<NoteLineCase> {};

TEST_P(ArpeggioNoteLine, ReadsFourFields)
{
    const NoteLineCase& c = GetParam();
    StyleLibrary library(libraryWith(std::string("<arp0>\r\n") + c.line + "\r\n</arp0>\r\n"));
    const Llist<ArpeggioNote>& notes = library.arpeggioStyles[0].notes;
    // Must stop the test on a wrong count, as at(0) needs a note to be there.
    ASSERT_EQ(notes.count(), 1) << c.line;
    EXPECT_EQ(notes.at(0).key, c.key) << c.line;
    EXPECT_EQ(notes.at(0).vel, c.vel) << c.line;
    EXPECT_EQ(notes.at(0).pos, c.pos) << c.line;
    EXPECT_DOUBLE_EQ(notes.at(0).len, c.len) << c.line;
}

// A missing length counts as 1, other missing or unreadable fields as 0, and even ";" still makes
// a note. Text after a number is cut off, so "9x" is 9. The length takes a comma as well as a
// point, and a fifth field is ignored.
INSTANTIATE_TEST_SUITE_P(Cases, ArpeggioNoteLine,
                         testing::Values(NoteLineCase{"60;100;0;1", 60, 100, 0, 1.0},
                                         NoteLineCase{"64;90;8", 64, 90, 8, 1.0},
                                         NoteLineCase{"x;90;8;0.5", 0, 90, 8, 0.5},
                                         NoteLineCase{"-12;80;4;0,25", -12, 80, 4, 0.25},
                                         NoteLineCase{" 7 ;9x;;2", 7, 9, 0, 2.0}, NoteLineCase{";", 0, 0, 0, 1.0},
                                         NoteLineCase{"1;2;3;4;5", 1, 2, 3, 4.0}));

TEST_F(StyleLibraryTest, ReadsArpeggioAndBaseStyleSections)
{
    // Lines without "=" inside an arp section are its notes. In a style section the digit after
    // the key picks the part, so arp4=399 sets arp[4].
    StyleLibrary library(libraryWith("<arp0>\r\nname=Rise\r\nlength=8\r\n"
                                     "0;100;0;1\r\n4;90;2;1\r\n7;80;4;2\r\n</arp0>\r\n"
                                     "<arp399>\r\nname=Last\r\n</arp399>\r\n"
                                     "<style3>\r\nname=Slow\r\nbpm=70\r\nshuffle=0.25\r\nstepsPerBeat=3\r\n"
                                     "prog0=33\r\nvol0=90\r\nkey0=-12\r\nmode0=1\r\narp0=5\r\narp4=399\r\n"
                                     "</style3>\r\n<style99>\r\nname=End\r\n</style99>\r\n"));
    const ArpeggioStyle& rise = library.arpeggioStyles[0];
    EXPECT_EQ(rise.name, "Rise");
    EXPECT_EQ(rise.length, 8);
    ASSERT_EQ(rise.notes.count(), 3);
    EXPECT_EQ(rise.notes.at(1).key, 4);
    EXPECT_EQ(rise.notes.at(2).pos, 4);
    EXPECT_DOUBLE_EQ(rise.notes.at(2).len, 2.0);
    EXPECT_EQ(library.arpeggioStyles[399].name, "Last");
    EXPECT_EQ(library.arpeggioStyles[1].name, "");

    const BaseStyle& slow = library.baseStyles[3];
    EXPECT_EQ(slow.name, "Slow");
    EXPECT_EQ(slow.bpm, 70);
    EXPECT_DOUBLE_EQ(slow.shuffle, 0.25);
    EXPECT_EQ(slow.stepsPerBeat, 3);
    EXPECT_EQ(slow.prog[0], 33);
    EXPECT_EQ(slow.vol[0], 90);
    EXPECT_EQ(slow.key[0], -12);
    EXPECT_EQ(slow.mode[0], 1);
    EXPECT_EQ(slow.arp[0], 5);
    EXPECT_EQ(slow.arp[4], 399);
    // Only vol0 was given, so part 1 keeps the default of 100.
    EXPECT_EQ(slow.vol[1], 100);
    EXPECT_EQ(library.baseStyles[99].name, "End");
}

TEST_F(StyleLibraryTest, SlotsBeyondTheLastAreIgnoredAndPrefixesToldApart)
{
    // 400 and 100 are one past the last slots. The <arp10> section comes before <arp1> so that
    // matching by prefix alone would mix them up.
    StyleLibrary library(libraryWith("<arp400>\r\nname=Beyond\r\n</arp400>\r\n"
                                     "<style100>\r\nname=Beyond\r\n</style100>\r\n"
                                     "<arp10>\r\nname=Ten\r\n</arp10>\r\n<arp1>\r\nname=One\r\n</arp1>\r\n"));
    EXPECT_EQ(library.arpeggioStyles[1].name, "One");
    EXPECT_EQ(library.arpeggioStyles[10].name, "Ten");
    // Slot 40, and base style 10 below, would be filled if the number were cut short: "400" to 40,
    // "100" to 10.
    EXPECT_EQ(library.arpeggioStyles[40].name, "");
    EXPECT_EQ(library.baseStyles[10].name, "");
    for (const ArpeggioStyle& arp : library.arpeggioStyles)
        EXPECT_NE(arp.name, "Beyond");
    for (const BaseStyle& style : library.baseStyles)
        EXPECT_NE(style.name, "Beyond");
}

TEST_F(StyleLibraryTest, FindsTheInstalledFileWhenNoneIsBesideTheProgram)
{
    TempFolder data;
    headless::setInstalledDataFolder(data.path());
    // With no file in either folder the answer is still a path, the one beside the program.
    EXPECT_EQ(StyleLibrary::libraryPath(), plat::joinPath(folder.path(), "styles.cfg"));
    TempFolder::write(data.file("styles.cfg"),
                      "<Vorelin Base Styles>\r\n<arp2>\r\nname=Installed\r\n</arp2>\r\n</Vorelin Base Styles>\r\n");
    EXPECT_EQ(StyleLibrary::libraryPath(), plat::joinPath(data.path(), "styles.cfg"));
    EXPECT_EQ(StyleLibrary().arpeggioStyles[2].name, "Installed");
    // The installed copy stays in place, so this shows that the one beside the program wins over
    // it.
    libraryWith("<arp2>\r\nname=Beside\r\n</arp2>\r\n");
    EXPECT_EQ(StyleLibrary().arpeggioStyles[2].name, "Beside");
}

// The sample library that ships beside the program reads as intended.
TEST_F(StyleLibraryTest, SampleLibraryLoads)
{
    const char* source = std::getenv("KELVARA_SOURCE_DIR");
    // Ends the test when the variable is unset, because a std::string must not be built from a
    // null pointer.
    ASSERT_NE(source, nullptr);
    StyleLibrary sample(std::string(source) + "/assets/runtime/styles.cfg");
    EXPECT_TRUE(sample.lines.count() > 2);
    EXPECT_EQ(sample.lines.at(0), "<Vorelin Base Styles>");
    int named = 0;
    for (const ArpeggioStyle& arp : sample.arpeggioStyles) {
        // Slots without a name count as unused and aren't checked.
        if (!arp.name.empty()) {
            ++named;
            EXPECT_GT(arp.notes.count(), 0) << arp.name;
            // Positions count from 0, so a pattern of length 8 may hold notes at 0 to 7.
            for (const ArpeggioNote& note : arp.notes)
                EXPECT_LT(note.pos, arp.length) << arp.name;
        }
    }
    // Without this the loop would pass on a library that loaded no arpeggio at all.
    EXPECT_GT(named, 0);
    EXPECT_FALSE(sample.baseStyles[0].name.empty());
}

} // namespace
