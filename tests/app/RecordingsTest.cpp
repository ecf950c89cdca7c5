// "Save what I played" on the headless backend, one table of the cases that
// matter: nothing played, a note held while saving, two saves in one second,
// a full capture, a folder that cannot be written and then can, a save right
// after the start. Each file is read back with a strict reader of our own;
// the end-to-end test reads one with an independent reader.
#include "AppFixture.h"

#include "midi/MidiCapture.h"
#include "midi/MidiPort.h"
#include "midi/StandardMidiFile.h"
#include "platform/Keys.h"
#include "support/SmfReader.h"

#include <algorithm>
#include <functional>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Public: the table's cases below work on it from outside.
class RecordingsTest : public AppTest {
  public:
    void SetUp() override
    {
        AppTest::SetUp();
        music = folder / "Music";
        headless::setUserMusicFolder(music.string());
        synth = &layOut();
    }

    fs::path recordings() const { return music / "Kelvara Piano"; }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(recordings(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The performance track of a saved file; fails the test when the file is
    // not one.
    std::vector<SmfEvent> performance(const std::string& name) const
    {
        std::ifstream in(recordings() / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const Smf f = readSmf(ss.str());
        EXPECT_TRUE(f.ok) << name << ": " << f.error;
        EXPECT_EQ(f.tracks.size(), 2u);
        return f.ok && f.tracks.size() == 2 ? f.tracks[1] : std::vector<SmfEvent>{};
    }

    static std::vector<SmfEvent> notes(const std::vector<SmfEvent>& track)
    {
        std::vector<SmfEvent> out;
        for (const SmfEvent& e : track)
            if (e.isNoteOn() || e.isNoteOff())
                out.push_back(e);
        return out;
    }

    void tap(uint16_t key)
    {
        synth->keyDown(key);
        synth->keyUp(key);
    }

    fs::path music;
    MidiSynth* synth = nullptr;
};

struct Case {
    const char* name;
    std::function<void(RecordingsTest&)> run;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class RecordingsCaseTest : public RecordingsTest, public ::testing::WithParamInterface<Case> {};

// Notes are R (MIDI 60) and T (62) unless said otherwise.
const Case cases[] = {
    {"NothingPlayedSavesNothing",
     [](RecordingsTest& s) {
         // The pedal alone is no playing.
         s.synth->keyDown(plat::vk::Space);
         s.synth->keyUp(plat::vk::Space);
         EXPECT_FALSE(s.synth->canSavePlayed());
         s.tap(plat::vk::F9);
         EXPECT_FALSE(fs::exists(s.recordings()));
         EXPECT_EQ(s.synth->displayMessage(), "");
     }},
    {"ANoteHeldWhileSavingEndsInTheFileButSoundsOn",
     [](RecordingsTest& s) {
         headless::setNow(5000);
         s.synth->keyDown('R');
         headless::advance(1000);
         headless::clearMidiLog();
         s.tap(plat::vk::F9);
         EXPECT_TRUE(sent().empty()); // nothing ends on the output
         ASSERT_EQ(s.files(), std::vector<std::string>{"2026-12-18 14.03.32.mid"});
         EXPECT_EQ(s.synth->displayMessage(), "Saved: 2026-12-18 14.03.32.mid");
         const auto n = s.notes(s.performance(s.files()[0]));
         ASSERT_EQ(n.size(), 2u);
         EXPECT_EQ(n[0].tick, 960);
         EXPECT_TRUE(n[1].isNoteOff());
         EXPECT_EQ(n[1].tick, 960 + 1920);
         // Its release comes later, in the next take, which has no note.
         s.synth->keyUp('R');
         EXPECT_EQ(sent(), std::vector<Msg>{noteOff(60)});
         EXPECT_FALSE(s.synth->canSavePlayed());
     }},
    {"TwoSavesInOneSecondMakeTwoFiles",
     [](RecordingsTest& s) {
         headless::setNow(5000);
         s.tap('R');
         s.tap(plat::vk::F9);
         headless::advance(100);
         s.tap('T');
         s.tap(plat::vk::F9);
         ASSERT_EQ(s.files(), (std::vector<std::string>{"2026-12-18 14.03.32 (2).mid", "2026-12-18 14.03.32.mid"}));
         const auto second = s.notes(s.performance(s.files()[0]));
         ASSERT_EQ(second.size(), 2u);
         EXPECT_EQ(second[0].bytes[1], 62); // each take holds its own note only
         EXPECT_EQ(s.notes(s.performance(s.files()[1]))[0].bytes[1], 60);
     }},
    {"AFullCaptureDropsTheOldestWholeNotesAndKeepsTheRestExact",
     [](RecordingsTest& s) {
         s.synth->selectorChose(&s.synth->instruments.at(0).program, 7);
         const size_t before = performanceCapture().size();
         // Note-on, note-off, ... and a last note-on still held at the save.
         const size_t sent = 2 * (performanceCapacity / 2 + 3) + 1;
         const uint32_t start = headless::now();
         for (size_t i = 0; i < sent; ++i) {
             headless::setNow(start + static_cast<uint32_t>(i));
             sendNote(20 + static_cast<int32_t>(i / 2 % 80), i % 2 == 0 ? 90 : 0, 0);
         }
         ASSERT_EQ(performanceCapture().size(), performanceCapacity);
         const size_t firstKept = before + sent - performanceCapacity - before; // 7: a note-off
         ASSERT_EQ(firstKept % 2, 1u);
         const size_t firstNote = firstKept + 1; // its note-on went: the note is gone whole
         s.tap(plat::vk::F9);
         ASSERT_EQ(s.files().size(), 1u);
         const auto track = s.performance(s.files()[0]);
         ASSERT_FALSE(track.empty());
         EXPECT_EQ(track[0].bytes, (std::vector<uint8_t>{0xC0, 7})); // the program went with the oldest
         const auto n = s.notes(track);
         ASSERT_EQ(n.size(), sent - firstNote + 1);
         for (size_t k = 0; k < n.size(); ++k) {
             const size_t i = std::min(firstNote + k, sent - 1); // the last: the held note's end
             ASSERT_EQ(n[k].isNoteOn(), k + 1 < n.size() && i % 2 == 0) << k;
             ASSERT_EQ(n[k].bytes[1], 20 + i / 2 % 80) << k;
             ASSERT_EQ(n[k].tick, 960 + ticksForMs(static_cast<int64_t>(i - firstNote))) << k;
         }
     }},
    {"AnUnwritableFolderKeepsTheTakeForTheNextSave",
     [](RecordingsTest& s) {
         // A file where a folder must go: no rights let that be written.
         const fs::path blocker = s.music.parent_path() / "blocker";
         std::ofstream(blocker) << "x";
         s.music = blocker / "Music";
         headless::setUserMusicFolder(s.music.string());
         headless::setNow(5000);
         s.tap('R');
         s.tap(plat::vk::F9);
         EXPECT_EQ(s.synth->displayMessage(), "Not saved: folder not writable");
         EXPECT_TRUE(s.synth->canSavePlayed());
         fs::remove(blocker);
         headless::advance(500);
         s.tap('T');
         s.tap(plat::vk::F9);
         ASSERT_EQ(s.files(), std::vector<std::string>{"2026-12-18 14.03.32.mid"});
         EXPECT_EQ(s.synth->displayMessage(), "Saved: 2026-12-18 14.03.32.mid");
         const auto n = s.notes(s.performance(s.files()[0]));
         ASSERT_EQ(n.size(), 4u);
         EXPECT_EQ(n[0].bytes[1], 60);
         EXPECT_EQ(n[2].bytes[1], 62);
         EXPECT_EQ(n[2].tick, 960 + 960);
     }},
    {"ASaveRightAfterTheStart",
     [](RecordingsTest& s) {
         headless::setNow(1);
         s.synth->keyDown('R');
         headless::setNow(2);
         s.tap(plat::vk::F9);
         ASSERT_EQ(s.files(), std::vector<std::string>{"2026-12-18 14.03.27.mid"});
         const auto n = s.notes(s.performance(s.files()[0]));
         ASSERT_EQ(n.size(), 2u);
         EXPECT_EQ(n[0].tick, 2); // the take began 1 ms before its note
         EXPECT_EQ(n[1].tick, 4);
     }},
};

} // namespace

TEST_P(RecordingsCaseTest, Case)
{
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Saving, RecordingsCaseTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST_F(RecordingsTest, TheDisplayTellsForThreeSecondsThenShowsTheInstrumentAsBefore)
{
    auto displayPixels = [] {
        std::vector<TColor> p;
        for (int32_t y = 70; y < 120; ++y)
            for (int32_t x = 37; x < 340; ++x)
                p.push_back(windowPixel(*Fmain, x, y));
        return p;
    };
    const auto instrument = displayPixels();
    headless::setNow(5000);
    tap('R');
    tap(plat::vk::F9);
    EXPECT_NE(displayPixels(), instrument);
    headless::setNow(5000 + 2999);
    synth->poll();
    EXPECT_NE(displayPixels(), instrument);
    EXPECT_EQ(synth->waitLimit(), 1u); // the main loop wakes up for it
    headless::setNow(5000 + 3000);
    synth->poll();
    EXPECT_EQ(synth->displayMessage(), "");
    EXPECT_EQ(displayPixels(), instrument);
}
