/*
 * Drives an instrument against a recording MIDI device and a clock set by hand, then compares the
 * messages sent. startNote only schedules a note and poll sends what is due, while playKey and
 * releaseKey send without a separate poll. Notes stay in the instrument's list until they end,
 * whether or not a message could go out. Step length comes from static StepControl values, which
 * constructing a StepControl puts back to their defaults.
 */
#include "midi/Instrument.h"
#include "MidiLog.h"
#include "midi/MidiPort.h"
#include "midi/StepControl.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>

namespace {

// An open device, default timing, and an active instrument on channel 0
// as the engine sets it up; the log starts empty.
class InstrumentTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // The device list has to be set before device 0 can be opened, and the log is cleared last
        // so that the opening is not part of what a test compares. sharedBaseNote is global and
        // must be put back because PitchForKey changes it.
        closeOutput();
        headless::reset();
        headless::setMidiDevices({"Synth"});
        openOutput(0);
        sharedBaseNote = 24;
        instrument.active = true;
        headless::clearMidiLog();
    }
    void TearDown() override { closeOutput(); }

    void at(uint32_t ms)
    {
        // The clock moves first, because poll decides by the current time which notes start or
        // end.
        headless::setNow(ms);
        instrument.poll();
    }

    // Needed for its constructor: it resets the static tempo and steps per beat, so values left by
    // a NoteDuration case do not reach the next test.
    StepControl timing;
    Instrument instrument;
};

TEST_F(InstrumentTest, PressAndReleaseKeyZero)
{
    // Key 0 is pitch 24, hex 18. The release goes out as a note-on with velocity 0, not as a
    // separate note-off status.
    instrument.playKey(0, 100);
    EXPECT_EQ(midiLines(), Lines{"90 18 64"});
    instrument.releaseKey(0);
    EXPECT_EQ(midiLines(), (Lines{"90 18 64", "90 18 00"}));
    EXPECT_EQ(instrument.notes.count(), 0);
}

TEST_F(InstrumentTest, SecondPressEndsTheSoundingNoteFirst)
{
    instrument.playKey(5, 100);
    headless::advance(40);
    instrument.playKey(5, 90);
    // The off must come before the new on, although both fall in the same millisecond; the other
    // way round it would cut the new note short. Key 5 is pitch 29, hex 1D.
    EXPECT_EQ(midiLines(true), (Lines{"0: 90 1D 64", "40: 90 1D 00", "40: 90 1D 5A"}));
    EXPECT_EQ(instrument.notes.count(), 1);
    instrument.releaseKey(5);
    EXPECT_EQ(midiLines().back(), "90 1D 00");
    EXPECT_EQ(instrument.notes.count(), 0);
}

TEST_F(InstrumentTest, OnlyTheSamePitchIsRestruck)
{
    instrument.playKey(0, 100);
    instrument.playKey(1, 100);
    instrument.playKey(12, 100);
    EXPECT_EQ(midiLines(), (Lines{"90 18 64", "90 19 64", "90 24 64"}));
    EXPECT_EQ(instrument.notes.count(), 3);
}

TEST_F(InstrumentTest, PitchesBeyond127AreScheduledButNotSent)
{
    instrument.transpose = 60;
    // 24 + 60 + 72 = 156 does not fit a MIDI data byte, so neither its on nor its off is sent. The
    // note is still listed, and its release removes it.
    instrument.playKey(72, 100); // 156
    instrument.playKey(43, 100); // 127
    EXPECT_EQ(midiLines(), Lines{"90 7F 64"});
    instrument.releaseKey(72);
    instrument.releaseKey(43);
    EXPECT_EQ(midiLines(), (Lines{"90 7F 64", "90 7F 00"}));
    EXPECT_EQ(instrument.notes.count(), 0);
}

TEST_F(InstrumentTest, PitchForKey)
{
    struct Case {
        int32_t channel;
        int32_t transpose;
        bool useSharedBase;
        int32_t key;
        int32_t expected;
    };
    sharedBaseNote = 36;
    // Channel 9 counts from 0 and the other channels from 24, unless the shared base of 36 is
    // used: 36 + 10 = 46 on channel 9, 36 + 12 + 0 = 48 on channel 3. The last case shows that the
    // sum stops at the largest int32_t instead of overflowing.
    for (const Case& c :
         {Case{0, 0, false, 0, 24}, Case{0, 0, false, 72, 96}, Case{0, -5, false, 10, 29}, Case{9, 0, false, 10, 10},
          Case{9, 0, true, 10, 46}, Case{3, 12, true, 0, 48}, Case{0, 2147483647, false, 72, 2147483647}}) {
        Instrument voice;
        voice.channel = c.channel;
        voice.transpose = c.transpose;
        voice.useSharedBase = c.useSharedBase;
        EXPECT_EQ(voice.pitchForKey(c.key), c.expected) << c.channel << " " << c.transpose << " " << c.key;
    }
}

TEST_F(InstrumentTest, ProgramChangeWhileHeldKeepsTheNote)
{
    instrument.playKey(0, 100);
    instrument.setProgram(40);
    // No off is sent around the program change, so the later release still finds its note.
    EXPECT_EQ(midiLines(), (Lines{"90 18 64", "C0 28 00"}));
    EXPECT_EQ(instrument.notes.count(), 1);
    instrument.releaseKey(0);
    EXPECT_EQ(midiLines().back(), "90 18 00");
}

TEST_F(InstrumentTest, ProgramChangeDropsNotesNotYetStarted)
{
    instrument.startNote(0, 100, -1);
    instrument.startNote(4, 100, -1);
    instrument.poll();
    instrument.startNote(7, 100, -1); // scheduled, not yet sent
    instrument.setProgram(1);
    // The two sounding notes stay and the waiting one is gone, so the poll below adds no 1F (24 +
    // 7) to the log.
    EXPECT_EQ(instrument.notes.count(), 2);
    instrument.poll();
    EXPECT_EQ(midiLines(), (Lines{"90 18 64", "90 1C 64", "C0 01 00"}));
}

TEST_F(InstrumentTest, SilenceAllEndsEveryNoteStartedOrNot)
{
    instrument.playKey(0, 100);
    instrument.playKey(4, 100);
    instrument.startNote(7, 100, -1);
    headless::clearMidiLog();
    instrument.silenceAll();
    // The waiting note also gets an off, though its on was never sent.
    EXPECT_EQ(midiLines(), (Lines{"90 18 00", "90 1C 00", "90 1F 00"}));
    EXPECT_EQ(instrument.notes.count(), 0);
}

TEST_F(InstrumentTest, InactiveInstrumentIgnoresKeys)
{
    instrument.playKey(0, 100);
    instrument.active = false;
    instrument.playKey(1, 100);
    instrument.releaseKey(0);
    instrument.startNote(2, 100, 1);
    EXPECT_EQ(midiLines(), Lines{"90 18 64"});
    // Clearing active does not end a sounding note: the release is ignored too, so key 0 stays
    // listed.
    EXPECT_EQ(instrument.notes.count(), 1);
}

struct TimingCase {
    double tempo;
    int32_t stepsPerBeat;
    double duration;
    uint32_t endsAt; // ms after the start at 1000
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TimingCase. It makes a failing case print readable values.
void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << "tempo " << c.tempo << ", " << c.stepsPerBeat << " steps, duration " << c.duration;
}

class NoteDuration : public InstrumentTest, public testing::WithParamInterface<TimingCase> {};

TEST_P(NoteDuration, EndsAfterItsSteps)
{
    const TimingCase& c = GetParam();
    StepControl::tempo = c.tempo;
    StepControl::stepsPerBeat = c.stepsPerBeat;
    headless::setNow(1000);
    instrument.startNote(0, 100, c.duration);
    instrument.poll();
    // One millisecond early nothing may end; on the exact millisecond the off must go out. This
    // pins the rounding: 62.5 ms ends at 62, not 63.
    at(1000 + c.endsAt - 1);
    EXPECT_EQ(midiLines(), Lines{"90 18 64"});
    at(1000 + c.endsAt);
    EXPECT_EQ(midiLines(true), (Lines{"1000: 90 18 64", std::to_string(1000 + c.endsAt) + ": 90 18 00"}));
}

// Tempo 0 to 1 spans 20 to 220 bpm evenly, so 0.5 is 120 bpm: 60000 / 120 = 500 ms a beat, and 125
// ms a step at four steps.
INSTANTIATE_TEST_SUITE_P(Cases, NoteDuration,
                         testing::Values(TimingCase{0.5, 4, 2, 250},  // 125 ms steps
                                         TimingCase{0.5, 4, 0.5, 62}, // 62.5 truncated
                                         TimingCase{0.0, 4, 1, 750},  // 20 bpm
                                         TimingCase{-1.0, 4, 1, 750}, // clamped to 20 bpm
                                         TimingCase{1.0, 4, 1, 68},   // 220 bpm: 68.18
                                         TimingCase{7.0, 4, 1, 68},   // clamped to 220 bpm
                                         TimingCase{0.5, 0, 1, 500},  // 0 steps count as 1
                                         TimingCase{0.5, -3, 1, 500}, //
                                         TimingCase{0.5, 2, 3, 750}));

// A note whose end lies past the point where the millisecond clock changes
// sign still ends on time rather than at once.
TEST_F(InstrumentTest, DurationAcrossTheClockSignChange)
{
    // Sixteen milliseconds before the sign bit turns on. The end, 0x8000006D, is negative as a
    // signed number, so a plain signed comparison would find it already past.
    const uint32_t start = 0x7FFFFFF0u;
    headless::setNow(start);
    instrument.startNote(0, 100, 1); // 125 ms
    instrument.poll();
    at(start + 124);
    EXPECT_EQ(midiLines(), Lines{"90 18 64"});
    at(start + 125);
    EXPECT_EQ(midiLines(), (Lines{"90 18 64", "90 18 00"}));
}

TEST_F(InstrumentTest, HeldNoteAcrossTheClockWrap)
{
    headless::setNow(0xFFFFFFF0u);
    instrument.playKey(0, 100);
    // 48 ms later the counter has passed zero, so the release carries a smaller time than the
    // press and must still count as later.
    headless::setNow(0x20);
    instrument.releaseKey(0);
    EXPECT_EQ(midiLines(), (Lines{"90 18 64", "90 18 00"}));
}

// The layer repeats each note on its own channel two beats later, and a
// release ends it two beats after the main note.
TEST_F(InstrumentTest, LayerNoteFollowsByTheDelay)
{
    Instrument layered(0, 1);
    layered.active = true;
    layered.layerLevel = 0.5;
    // The two-channel constructor sends program changes, which would otherwise head the log.
    headless::clearMidiLog();
    headless::setNow(0);
    layered.playKey(0, 100);
    // Two beats at the default 120 bpm.
    EXPECT_EQ(layered.layerDelayMs, 1000);
    headless::setNow(500);
    layered.releaseKey(0);
    // Polls just before and exactly at both due times: 0 + 1000 for the layer's start, 500 + 1000
    // for its end. The layer keeps velocity 64 hex despite its level of 0.5, which acts on the
    // volume message instead.
    for (uint32_t t : {999u, 1000u, 1499u, 1500u}) {
        headless::setNow(t);
        layered.poll();
    }
    EXPECT_EQ(midiLines(true), (Lines{"0: 90 18 64", "500: 90 18 00", "1000: 91 18 64", "1500: 91 18 00"}));
}

TEST_F(InstrumentTest, NoLayerWithoutLevelOrChannel)
{
    Instrument noLevel(0, 1);
    noLevel.active = true;
    Instrument noChannel(0, -1);
    noChannel.active = true;
    noChannel.layerLevel = 1.0;
    noLevel.startNote(0, 100, -1);
    noChannel.startNote(0, 100, -1);
    // A layer needs both a level and a channel; a second entry would be the scheduled layer note.
    EXPECT_EQ(noLevel.notes.count(), 1);
    EXPECT_EQ(noChannel.notes.count(), 1);
}

TEST_F(InstrumentTest, VolumeScalesTo127AndDropsOverflow)
{
    struct Case {
        double volume;
        double layerLevel;
        double scale;
        Lines sent;
    };
    // Products are truncated: 0.75 * 127 = 95.25 gives 5F, and 0.75 * 0.5 * 127 = 47.6 gives 2F. A
    // result above 127 is dropped, not clamped, separately for main and layer: level 2.0 loses
    // only the layer's message.
    for (const Case& c :
         {Case{1.0, 0.0, 1.0, {"B0 07 7F", "B1 07 00"}}, Case{0.75, 0.5, 1.0, {"B0 07 5F", "B1 07 2F"}},
          Case{0.0, 1.0, 1.0, {"B0 07 00", "B1 07 00"}}, Case{1.0, 1.0, 2.0, {}}, Case{1.0, 2.0, 1.0, {"B0 07 7F"}}}) {
        Instrument voice(0, 1);
        voice.volume = c.volume;
        voice.layerLevel = c.layerLevel;
        headless::clearMidiLog();
        voice.sendVolume(c.scale);
        EXPECT_EQ(midiLines(), c.sent) << c.volume << " " << c.layerLevel << " " << c.scale;
    }
    headless::clearMidiLog();
    instrument.volume = 0.75;
    instrument.sendVolume(1.0); // no layer channel: one message
    EXPECT_EQ(midiLines(), Lines{"B0 07 5F"});
}

TEST_F(InstrumentTest, ConstructingAVoiceSendsProgramZeroButASlotDoesNot)
{
    Instrument slot;
    EXPECT_TRUE(headless::midiLog().empty());
    Instrument voice(2, 5);
    EXPECT_EQ(midiLines(), (Lines{"C2 00 00", "C5 00 00"}));
    Llist<Instrument> list;
    headless::clearMidiLog();
    // One message in total: the constructor sends it, and placing the instrument in the list adds
    // none.
    list.append(Instrument(0, -1));
    EXPECT_EQ(midiLines(), Lines{"C0 00 00"});
}

TEST_F(InstrumentTest, KeyedTextRoundTripSetsTheProgram)
{
    // Fixes the decimal point, since a locale with a decimal comma could write 0.75 differently.
    std::setlocale(LC_NUMERIC, "C");
    instrument.program = 33;
    instrument.volume = 0.75;
    instrument.pan = 0.25;
    instrument.transpose = -12;
    instrument.save("Voice", "");
    EXPECT_EQ(Lines(instrument.lines.begin(), instrument.lines.end()),
              (Lines{"<Voice>", "active=true", "program=33", "volume=0.75", "pan=0.25", "transpose=-12", "</Voice>"}));
    EXPECT_TRUE(headless::midiLog().empty()); // writing sends nothing

    Instrument read;
    read.lines = instrument.lines;
    ASSERT_TRUE(read.load("Voice", ""));
    EXPECT_TRUE(read.active);
    EXPECT_EQ(read.program, 33);
    EXPECT_DOUBLE_EQ(read.volume, 0.75);
    EXPECT_DOUBLE_EQ(read.pan, 0.25);
    EXPECT_EQ(read.transpose, -12);
    // Loading sends the program, 33 or hex 21, but neither volume nor pan.
    EXPECT_EQ(midiLines(), Lines{"C0 21 00"});
}

TEST_F(InstrumentTest, ClosedPortStillAdvancesTheNotes)
{
    closeOutput();
    headless::clearMidiLog();
    instrument.playKey(0, 100);
    EXPECT_EQ(instrument.notes.count(), 1);
    // The note counts as started though nothing was sent, so the release can end it as usual.
    EXPECT_TRUE(instrument.notes.at(0).started);
    instrument.releaseKey(0);
    EXPECT_EQ(instrument.notes.count(), 0);
    EXPECT_TRUE(headless::midiLog().empty());
}

TEST(StepControlTest, ConstructionResetsTheSharedValues)
{
    // Values away from the defaults, set before the construction, make the reset visible.
    StepControl::tempo = 0.9;
    StepControl::shuffle = 0.3;
    StepControl::stepsPerBeat = 7;
    StepControl second;
    EXPECT_DOUBLE_EQ(StepControl::tempo, 0.5);
    EXPECT_DOUBLE_EQ(StepControl::shuffle, 0.0);
    EXPECT_EQ(StepControl::stepsPerBeat, 4);
    EXPECT_EQ(StepControl::stepMs(), 125);
    EXPECT_EQ(second.targets.count(), 0);
}

TEST(StepControlTest, ExchangesTheSharedValues)
{
    std::setlocale(LC_NUMERIC, "C");
    StepControl timing;
    StepControl::tempo = 0.25;
    StepControl::stepsPerBeat = 3;
    timing.save("Timing", "");
    EXPECT_EQ(Lines(timing.lines.begin(), timing.lines.end()),
              (Lines{"<Timing>", "tempo=0.25", "shuffle=0", "stepsPerBeat=3", "</Timing>"}));
    // Constructing this resets tempo and steps to 0.5 and 4, so the values checked below can only
    // come from the loaded text.
    StepControl other;
    other.lines = timing.lines;
    ASSERT_TRUE(other.load("Timing", ""));
    EXPECT_DOUBLE_EQ(StepControl::tempo, 0.25);
    EXPECT_EQ(StepControl::stepsPerBeat, 3);
    // Tempo 0.25 is 20 + 0.25 * 200 = 70 bpm, which gives 285 ms after truncation.
    EXPECT_EQ(StepControl::stepMs(), 60000 / 70 / 3);
}

} // namespace
