/*
 * Checks the lookup of General MIDI names by zero-based program number: the instrument name, its
 * family, and the list behind the instrument names. That list is shared and filled by the first
 * valid lookup, so the first test empties it before watching it fill. The other tests compare
 * names only and do not depend on the order in which they run.
 */
#include "midi/GeneralMidi.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(GeneralMidi, OutOfRangeGivesEmptyAndDoesNotFillTheList)
{
    // An earlier lookup in the same process may already have filled the shared list, and the count
    // of 0 below would then fail.
    programNames().resize(0);
    EXPECT_EQ(programName(128), "");
    EXPECT_EQ(programName(-1), "");
    EXPECT_EQ(programNames().count(), 0);
    EXPECT_EQ(programName(0), "Acoustic Grand Piano");
    // One valid lookup fills the whole table, not just the entry asked for.
    EXPECT_EQ(programNames().count(), 128);
}

TEST(GeneralMidi, NamesAsTheyAreShown)
{
    struct Case {
        int32_t program;
        const char* name;
    };
    // The standard's names at the ends and where it writes them unusually,
    // and every program whose name differs from the standard's spelling.
    for (const Case& c : {
             Case{0, "Acoustic Grand Piano"},
             Case{3, "Honky-tonk Piano"},
             Case{7, "Clavi"},
             Case{109, "Bag pipe"},
             Case{127, "Gunshot"},
             Case{24, "Nylon-String Guitar"},
             Case{25, "Steel-String Guitar"},
             Case{26, "Jazz Guitar"},
             Case{27, "Clean Electric Guitar"},
             Case{28, "Muted Electric Guitar"},
             Case{31, "Guitar Harmonics"},
             Case{33, "Electric Bass - Finger"},
             Case{34, "Electric Bass - Pick"},
             Case{50, "Synth Strings 1"},
             Case{51, "Synth Strings 2"},
             Case{62, "Synth Brass 1"},
             Case{63, "Synth Brass 2"},
             Case{80, "Square"},
             Case{81, "Sawtooth"},
             Case{82, "Synth Calliope"},
             Case{83, "Chiff"},
             Case{84, "Charang"},
             Case{85, "Voice"},
             Case{86, "Fifths"},
             Case{87, "Bass + Lead"},
             Case{88, "New Age Pad"},
             Case{89, "Warm Pad"},
             Case{90, "Polysynth Pad"},
             Case{91, "Choir Pad"},
             Case{92, "Bowed Pad"},
             Case{93, "Metallic Pad"},
             Case{94, "Halo Pad"},
             Case{95, "Sweep Pad"},
             Case{96, "Rain"},
             Case{97, "Soundtrack"},
             Case{98, "Crystal"},
             Case{99, "Atmosphere"},
             Case{100, "Brightness"},
             Case{101, "Goblins"},
             Case{102, "Echoes"},
             Case{103, "Sci-fi"},
             Case{29, "Overdriven Guitar"},
             Case{32, "Acoustic Bass"},
             Case{52, "Choir Aahs"},
             Case{104, "Sitar"},
         }) {
        EXPECT_EQ(programName(c.program), c.name) << c.program;
    }
}

TEST(GeneralMidi, EveryProgramHasItsOwnName)
{
    std::set<std::string> names;
    for (int32_t p = 0; p < 128; ++p) {
        // Tested apart from the set, because a single empty name would still count there as one
        // distinct entry.
        EXPECT_FALSE(programName(p).empty()) << p;
        names.insert(programName(p));
    }
    // The set drops duplicates, so two programs sharing a name would leave fewer than 128.
    EXPECT_EQ(names.size(), 128u);
}

TEST(GeneralMidi, FamiliesOfEight)
{
    struct Case {
        int32_t program;
        const char* family;
    };
    // The cases sit at block edges: 7 / 8 is 0 and 8 / 8 is 1, so Piano ends at program 7. A
    // negative number has to be caught before dividing, since C++ rounds toward zero and -1 / 8
    // would also give family 0.
    for (const Case& c :
         {Case{0, "Piano"}, Case{7, "Piano"}, Case{8, "Chromatic Percussion"}, Case{23, "Organ"}, Case{24, "Guitar"},
          Case{39, "Bass"}, Case{40, "Strings"}, Case{55, "Ensemble"}, Case{56, "Brass"}, Case{64, "Reed"},
          Case{79, "Pipe"}, Case{80, "Synth Lead"}, Case{95, "Synth Pad"}, Case{96, "Synth Effects"},
          Case{104, "Ethnic"}, Case{119, "Percussive"}, Case{127, "Sound Effects"}, Case{128, ""}, Case{-1, ""}}) {
        EXPECT_EQ(familyName(c.program), c.family) << c.program;
    }
}

} // namespace
