// The capture ring and the file written from it: exact times, the state a
// take opens with, notes paired, the oldest whole notes dropped when full,
// and the file's structure as a strict reader sees it.
#include "midi/StandardMidiFile.h"
#include "midi/MidiCapture.h"
#include "support/SmfReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t msg(uint32_t status, uint32_t d1, uint32_t d2)
{
    return status | d1 << 8 | d2 << 16;
}

// The performance track as "tick: hex bytes" lines.
std::vector<std::string> lines(const MidiCapture& c, uint32_t endMs)
{
    const Smf f = readSmf(performanceFile(c, endMs, "Kelvara Piano"));
    EXPECT_TRUE(f.ok) << f.error;
    std::vector<std::string> out;
    if (!f.ok || f.tracks.size() != 2)
        return out;
    for (const SmfEvent& e : f.tracks[1]) {
        std::string s = std::to_string(e.tick) + ":";
        for (uint8_t b : e.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            s += hex;
        }
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(StandardMidiFileTest, MillisecondsBecomeTicksRoundedToTheNearest)
{
    struct Case {
        int64_t ms, ticks;
    } cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {13, 25}, {25, 48}, {500, 960}, {1000, 1920}, {3600000, 6912000}};
    for (const Case& c : cases)
        EXPECT_EQ(ticksForMs(c.ms), c.ticks) << c.ms << " ms";
}

TEST(StandardMidiFileTest, HeaderAndConductorTrackAsTheReaderSeesThem)
{
    MidiCapture c(16);
    c.restart(1000);
    c.record(msg(0x90, 60, 100), 2000);
    const Smf f = readSmf(performanceFile(c, 1500, "Kelvara Piano"));
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.division, 960);
    ASSERT_EQ(f.tracks.size(), 2u);
    const std::vector<SmfEvent>& t = f.tracks[0];
    ASSERT_EQ(t.size(), 4u);
    std::string name(t[0].bytes.begin() + 2, t[0].bytes.end());
    EXPECT_EQ(name, "Kelvara Piano");
    EXPECT_EQ(t[1].bytes, (std::vector<uint8_t>{0xFF, 0x51, 0x07, 0xA1, 0x20}));       // 500,000 us a quarter
    EXPECT_EQ(t[2].bytes, (std::vector<uint8_t>{0xFF, 0x58, 0x04, 0x02, 0x18, 0x08})); // 4/4
    for (const SmfEvent& e : t)
        EXPECT_EQ(e.tick, 0);
}

TEST(StandardMidiFileTest, ATakeOpensWithItsStateOneBeatBeforeItsFirstNote)
{
    MidiCapture c(64);
    c.restart(1000);
    c.record(msg(0xC0, 0, 0), 1000);
    c.record(msg(0xB0, 7, 95), 1000);
    c.record(msg(0x90, 50, 0), 1500);   // an end without its start: passed over
    c.record(msg(0xC0, 19, 0), 2000);   // the program at the first note
    c.record(msg(0xB0, 64, 127), 2500); // the pedal down before it
    c.record(msg(0xE1, 0, 0x50), 2600); // bent, on another channel: channel 1 in the file
    c.record(msg(0x90, 60, 90), 4000);
    c.record(msg(0x90, 64, 70), 4013);
    c.record(msg(0xB0, 64, 0), 4100); // the pedal keeps its own time
    c.record(msg(0x90, 60, 0), 4500);
    c.record(msg(0x90, 60, 80), 4600);
    c.record(msg(0x90, 60, 81), 4700); // struck again without an end: the first ends there
    EXPECT_EQ(lines(c, 5000 - 1000), (std::vector<std::string>{
                                         "0: C0 13",
                                         "0: B0 07 5F",
                                         "0: B0 40 7F",
                                         "0: E0 00 50",
                                         "960: 90 3C 5A",
                                         "985: 90 40 46",
                                         "1152: B0 40 00",
                                         "1920: 90 3C 00",
                                         "2112: 90 3C 50",
                                         "2304: 90 3C 00",
                                         "2304: 90 3C 51",
                                         "2880: 90 3C 00", // held at the save: ends there
                                         "2880: 90 40 00",
                                         "2880: FF 2F",
                                     }));
}

TEST(StandardMidiFileTest, SilenceShorterThanABeatIsKeptAndNoNoteIsNoFile)
{
    MidiCapture c(16);
    c.restart(0);
    c.record(msg(0xB0, 64, 127), 10);
    EXPECT_FALSE(c.hasNotes());
    EXPECT_TRUE(performanceFile(c, 100, "x").empty());
    c.startNewTake(100);
    c.record(msg(0x90, 60, 100), 300); // 200 ms after the take began
    c.record(msg(0x90, 60, 0), 400);
    EXPECT_EQ(lines(c, 500),
              (std::vector<std::string>{"0: C0 00", "0: B0 40 7F", "384: 90 3C 64", "576: 90 3C 00", "768: FF 2F"}));
}

TEST(StandardMidiFileTest, AFullRingDropsTheOldestWholeNotesAndKeepsTheStateTheyCarried)
{
    MidiCapture c(6);
    c.restart(0);
    c.record(msg(0xC0, 5, 0), 0);
    c.record(msg(0x90, 40, 100), 10);
    c.record(msg(0x90, 41, 100), 20);
    c.record(msg(0x90, 40, 0), 30);
    c.record(msg(0xB0, 7, 100), 40);
    c.record(msg(0x90, 42, 100), 50);
    // Full: each new message pushes out the oldest.
    c.record(msg(0x90, 41, 0), 60); // the program goes into the state
    c.record(msg(0x90, 42, 0), 70); // note 40 starts no more: its end is passed over
    EXPECT_EQ(c.size(), 6u);
    EXPECT_EQ(c.stateBefore().program, 5);
    EXPECT_EQ(lines(c, 80),
              (std::vector<std::string>{"0: C0 05", "0: B0 40 00", "960: 90 29 64", "998: B0 07 64", "1018: 90 2A 64",
                                        "1037: 90 29 00", "1056: 90 2A 00", "1075: FF 2F"}));
}
