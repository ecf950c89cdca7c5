/*
 * Drives the MIDI output port functions against the headless backend, which logs each device call
 * instead of sounding it. A test scripts a device list and its failures, calls functions such as
 * selectOutput or sendNote, and compares the log with the calls it expects. The port's open or
 * closed state lives outside the fixture, so the port is closed around each test. Two numberings
 * meet here: a position in the list, which leaves out devices whose name can't be read, and the
 * system id that shows in the log.
 */
#include "midi/MidiPort.h"
#include "MidiLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

class MidiPort : public testing::Test {
  protected:
    void SetUp() override
    {
        // Close before the reset: anything a close logs is wiped with the rest, and the tests can
        // compare the log from its first entry.
        closeOutput();
        headless::reset();
    }
    // A test may end with a device open; without this the open port would outlive it.
    void TearDown() override { closeOutput(); }
};

TEST_F(MidiPort, ListLeavesOutDevicesWhoseNameCannotBeQueried)
{
    headless::setMidiDevices({"Alpha", "Beta", "Gamma"});
    headless::setDeviceQueryFails(1, true);
    Llist<AnsiString> names;
    // This entry must be gone afterwards, because the function replaces the list's contents rather
    // than adding to them.
    names.append("stale");
    listOutputDevices(names);
    EXPECT_EQ(Lines(names.begin(), names.end()), (Lines{"Alpha", "Gamma"}));

    headless::setMidiDevices({});
    listOutputDevices(names);
    EXPECT_EQ(names.count(), 0);
}

// failingQuery and preferred are system ids, while expected is a position in the filtered list, or
// -1 when nothing matches.
struct DefaultCase {
    const char* name;
    std::vector<std::string> devices;
    int32_t failingQuery; // -1 for none
    int32_t expected;
    int32_t preferred = -2; // the system's preferred device id
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures instead of raw bytes.
void PrintTo(const DefaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultDevice : public MidiPort, public testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultDevice, PrefersTheSystemsChoiceThenMicrosoftThenMsThenGs)
{
    headless::setMidiDevices(GetParam().devices);
    headless::setPreferredMidiDevice(GetParam().preferred);
    if (GetParam().failingQuery >= 0)
        headless::setDeviceQueryFails(GetParam().failingQuery, true);
    EXPECT_EQ(defaultOutputDevice(), GetParam().expected);
    EXPECT_TRUE(headless::midiLog().empty()); // choosing opens nothing
}

// The whole list is searched for one word before the next word is tried, so "MS Synth" at 0 loses
// to "Microsoft GS Wavetable Synth" at 1. In positionInTheList id 0 can't be queried, which leaves
// "Other" and "Microsoft B", so the answer is 1 and not system id 2. preferredByItsPosition
// likewise turns preferred id 2 into position 1. A preferred id that is unreadable or past the end
// falls back to the search by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultDevice,
    testing::Values(DefaultCase{"noDevices", {}, -1, -1}, DefaultCase{"noMatch", {"Synth A", "Port B"}, -1, -1},
                    DefaultCase{"microsoftSearchedFirst", {"MS Synth", "Microsoft GS Wavetable Synth"}, -1, 1},
                    DefaultCase{"msBeforeGs", {"Roland GS", "Virtual MS Port"}, -1, 1},
                    DefaultCase{"gsLast", {"Alpha", "Sound Canvas GS"}, -1, 1},
                    DefaultCase{"firstOfSeveral", {"Microsoft A", "Microsoft B"}, -1, 0},
                    DefaultCase{"caseMatters", {"ms port", "gs port", "microsoft port"}, -1, -1},
                    DefaultCase{"positionInTheList", {"Microsoft A", "Other", "Microsoft B"}, 0, 1},
                    DefaultCase{"preferredBeatsMicrosoft", {"Built-in", "Microsoft GS Wavetable Synth"}, -1, 0, 0},
                    DefaultCase{"preferredByItsPosition", {"Broken", "Microsoft GS", "Built-in"}, 0, 1, 2},
                    DefaultCase{"preferredNotListed", {"Microsoft GS", "Built-in"}, 1, 0, 1},
                    DefaultCase{"preferredPastTheEnd", {"Microsoft GS"}, -1, 0, 4}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

// index is a position in the list; opened is the one log line that must result.
struct SelectCase {
    const char* name;
    int32_t index;
    const char* opened;
};

void PrintTo(const SelectCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectOutput : public MidiPort, public testing::WithParamInterface<SelectCase> {};

TEST_P(SelectOutput, OpensTheListedDeviceElseTheMapper)
{
    headless::setMidiDevices({"Alpha", "Beta"});
    selectOutput(GetParam().index);
    // Comparing the whole log also proves that no other device was tried first.
    EXPECT_EQ(midiLines(), Lines{GetParam().opened});
    EXPECT_TRUE(outputIsOpen());
}

// Two devices make 0 and 1 the valid positions. Anything outside them, such as 2 or -7, opens -1
// instead of failing, so a saved index may be passed on unchecked.
INSTANTIATE_TEST_SUITE_P(Cases, SelectOutput,
                         testing::Values(SelectCase{"mapper", -1, "open -1"}, SelectCase{"first", 0, "open 0"},
                                         SelectCase{"last", 1, "open 1"},
                                         SelectCase{"removedSinceLastRun", 2, "open -1"},
                                         SelectCase{"farBelow", -7, "open -1"}),
                         [](const testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

TEST_F(MidiPort, NoDevicesSelectsTheMapper)
{
    // The -1 that means "no match" here is also what selectOutput takes for the mapper, so the
    // result can be handed straight over.
    EXPECT_EQ(defaultOutputDevice(), -1);
    selectOutput(-1);
    EXPECT_EQ(midiLines(), Lines{"open -1"});
}

// With a device left out of the list, the position chosen by name must
// still open that device, not the one at the same system id.
TEST_F(MidiPort, SelectOpensTheDeviceNamedAtThatPosition)
{
    headless::setMidiDevices({"Broken", "Microsoft Synth", "Other"});
    // With id 0 unreadable the list is "Microsoft Synth", "Other". Position 0 must therefore
    // become system id 1; using the position as an id would log "open 0".
    headless::setDeviceQueryFails(0, true);
    const int32_t chosen = defaultOutputDevice();
    EXPECT_EQ(chosen, 0);
    selectOutput(chosen);
    EXPECT_EQ(midiLines(), Lines{"open 1"});
}

TEST_F(MidiPort, OpeningASecondDeviceResetsAndClosesTheFirst)
{
    headless::setMidiDevices({"Alpha", "Beta"});
    EXPECT_EQ(openOutput(0), 0u);
    EXPECT_EQ(openOutput(1), 0u);
    // The first device is reset and closed before the second is opened, so at most one is open at
    // a time.
    EXPECT_EQ(midiLines(), (Lines{"open 0", "reset 0", "close 0", "open 1"}));
    EXPECT_EQ(headless::openDeviceCount(), 1);
}

TEST_F(MidiPort, FailedReopenLeavesThePortClosed)
{
    headless::setMidiDevices({"Alpha", "Beta"});
    openOutput(0);
    // Only device 1 refuses. Device 0 has already been closed when that shows, so there is no port
    // to fall back to.
    headless::setOpenFails(1, true);
    EXPECT_NE(openOutput(1), 0u);
    EXPECT_FALSE(outputIsOpen());
    EXPECT_EQ(headless::openDeviceCount(), 0);
    sendNote(60, 100, 0);
    // Neither the refused open nor the note sent after it adds a line.
    EXPECT_EQ(midiLines(), (Lines{"open 0", "reset 0", "close 0"}));
}

TEST_F(MidiPort, CloseAndResetOnlyWhileOpen)
{
    headless::setMidiDevices({"Alpha"});
    resetOutput();
    closeOutput();
    openOutput(0);
    resetOutput();
    closeOutput();
    closeOutput();
    // The calls before the open log nothing. The first "reset 0" is the explicit one, the second
    // belongs to closeOutput, and the repeated close adds nothing.
    EXPECT_EQ(midiLines(), (Lines{"open 0", "reset 0", "reset 0", "close 0"}));
}

TEST_F(MidiPort, EverySendIsDroppedWhileClosed)
{
    // The arguments below are all in range, so only the closed port can be the reason for dropping
    // them.
    sendShortMessage(0x90, 60, 100);
    sendNote(60, 100, 0);
    sendProgramChange(1, 0);
    sendChannelVolume(100, 0);
    sendSustain(true, 0);
    EXPECT_TRUE(headless::midiLog().empty());
}

struct SendCase {
    const char* name;
    // Runs inside the test body, once the port is open, and not when the table is built.
    std::function<void()> send;
    const char* expected; // nullptr: nothing is sent
};

void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedSenders : public MidiPort, public testing::WithParamInterface<SendCase> {};

TEST_P(TypedSenders, CheckTheirRanges)
{
    headless::setMidiDevices({"Alpha"});
    openOutput(0);
    // Drops the "open 0" line, leaving only what the sender logs.
    headless::clearMidiLog();
    GetParam().send();
    EXPECT_EQ(midiLines(), GetParam().expected ? Lines{GetParam().expected} : Lines{});
}

// The channel is added to the status byte: volume on channel 15 gives B0 + 0F = BF. Data values
// end at 127 and channels at 15; one step beyond either sends nothing, with no clamping.
// sendShortMessage has no such check, so 200 goes out as C8.
INSTANTIATE_TEST_SUITE_P(Cases, TypedSenders,
                         testing::Values(SendCase{"volume127", [] { sendChannelVolume(127, 0); }, "B0 07 7F"},
                                         SendCase{"volume128", [] { sendChannelVolume(128, 0); }, nullptr},
                                         SendCase{"volumeNegative", [] { sendChannelVolume(-1, 0); }, nullptr},
                                         SendCase{"volumeChannel15", [] { sendChannelVolume(5, 15); }, "BF 07 05"},
                                         SendCase{"volumeChannel16", [] { sendChannelVolume(5, 16); }, nullptr},
                                         SendCase{"sustainOn", [] { sendSustain(true, 0); }, "B0 40 7F"},
                                         SendCase{"sustainOff", [] { sendSustain(false, 0); }, "B0 40 00"},
                                         SendCase{"sustainChannelNegative", [] { sendSustain(true, -1); }, nullptr},
                                         SendCase{"noteOn", [] { sendNote(60, 100, 0); }, "90 3C 64"},
                                         SendCase{"noteOffIsVelocityZero", [] { sendNote(60, 0, 3); }, "93 3C 00"},
                                         SendCase{"pitch128", [] { sendNote(128, 100, 0); }, nullptr},
                                         SendCase{"pitchNegative", [] { sendNote(-1, 100, 0); }, nullptr},
                                         SendCase{"velocity128", [] { sendNote(60, 128, 0); }, nullptr},
                                         SendCase{"noteChannel16", [] { sendNote(60, 100, 16); }, nullptr},
                                         SendCase{"program127", [] { sendProgramChange(127, 0); }, "C0 7F 00"},
                                         SendCase{"program128", [] { sendProgramChange(128, 0); }, nullptr},
                                         SendCase{"programChannel16", [] { sendProgramChange(0, 16); }, nullptr},
                                         SendCase{"shortMessageUnchecked", [] { sendShortMessage(0xF8, 200, 0); },
                                                  "F8 C8 00"}),
                         [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// The packed word keeps each value to its own byte and bits 24-31 clear.
TEST_F(MidiPort, ShortMessagePacksThreeBytes)
{
    headless::setMidiDevices({"Alpha"});
    openOutput(0);
    headless::clearMidiLog();
    // Each argument is cut to its low byte: 1B0 to B0, 107 to 07, -1 to FF. Uncut, the extra bits
    // would spill into the neighbouring byte and -1 would fill the top one.
    sendShortMessage(0x1B0, 0x107, -1);
    // An assertion that stops the test, since the next line reads entry 0.
    ASSERT_EQ(headless::midiLog().size(), 1u);
    EXPECT_EQ(headless::midiLog()[0].message, 0x00FF07B0u);
}

} // namespace
