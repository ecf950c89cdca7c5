// The engine's own behaviour: what start-up and shutdown send, the device
// choice and its saving, re-strikes, transposition with the pedal, changed
// values, and what losing the focus lets go of.
#include "AppFixture.h"

#include "platform/Time.h"

using namespace apptest;

namespace {

struct DeviceChoice {
    std::vector<std::string> devices;
    int32_t expected; // -1: the mapper
};

// GoogleTest finds this overload by argument-dependent lookup and prints its text, instead of raw
// bytes, when a case fails.
void PrintTo(const DeviceChoice& c, std::ostream* os)
{
    *os << c.devices.size() << " devices, expecting " << c.expected;
}

// AppTest supplies the headless program and WithParamInterface supplies GetParam(); the interface
// is needed because AppTest itself derives from the plain Test class.
class DeviceChoiceTest : public AppTest, public ::testing::WithParamInterface<DeviceChoice> {};

} // namespace

TEST_F(AppTest, StartUpResetsTheDeviceThenSendsProgramAndVolumeLast)
{
    headless::setMidiDevices({"Microsoft GS Wavetable Synth"});
    start();
    const auto& log = headless::midiLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].op, headless::MidiOp::Open);
    EXPECT_EQ(log[1].op, headless::MidiOp::Reset);
    const std::vector<Msg> msgs = sent();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[msgs.size() - 2], (Msg{0xC0, 0, 0}));
    // Controller 7 carries the volume scaled to 127: 0.75 * 127 = 95.25, sent as 95. It comes
    // last, right after the program change.
    EXPECT_EQ(msgs.back(), (Msg{0xB0, 7, 95}));
    EXPECT_EQ(program->synth.instruments.count(), 1);
    EXPECT_EQ(program->synth.instruments.at(0).program, 0);
    EXPECT_DOUBLE_EQ(program->synth.instruments.at(0).volume, 0.75);
}

TEST_P(DeviceChoiceTest, FirstRunChoosesTheDeviceByNameAndSavesIt)
{
    // SetUp() made an empty folder, so no options.cfg exists and the engine has to choose by name.
    // The list must be set before start(), which opens the device.
    headless::setMidiDevices(GetParam().devices);
    start();
    const auto& log = headless::midiLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].op, headless::MidiOp::Open);
    EXPECT_EQ(log[0].device, GetParam().expected);
    // Destroying the program writes options.cfg, so the file can be compared only after this. It
    // is read in binary mode, so the line ends count too.
    finish();
    EXPECT_EQ(optionsFile(), "<Kelvara Options>\r\nmidiDevice=" + std::to_string(GetParam().expected) +
                                 "\r\nshowKeyAssignment=false\r\nwhiteModel=true\r\n</Kelvara Options>\r\n");
}

// In the first case index 2 wins although "MS Synth" comes earlier at index 1, so position alone
// doesn't decide. With no suitable name, or no device at all, -1 is expected.
INSTANTIATE_TEST_SUITE_P(Names, DeviceChoiceTest,
                         ::testing::Values(DeviceChoice{{"Port A", "MS Synth", "Microsoft GS Wavetable"}, 2},
                                           DeviceChoice{{"Port A", "MS Synth"}, 1},
                                           DeviceChoice{{"Roland GS", "ms lower case"}, 0},
                                           DeviceChoice{{"Port A"}, -1}, DeviceChoice{{}, -1}));

TEST_F(AppTest, StoredDeviceIsOpenedAndAVanishedOneFallsBackToTheMapperButIsKept)
{
    headless::setMidiDevices({"Port A", "Port B"});
    writeOptions("<Kelvara Options>\r\nmidiDevice=1\r\n</Kelvara Options>\r\n");
    start();
    EXPECT_EQ(headless::midiLog()[0].device, 1);
    finish();

    // Second run in the same folder: index 1 no longer exists. The log is cleared so that its
    // first record is this run's Open.
    headless::setMidiDevices({"Port A"});
    headless::clearMidiLog();
    start();
    EXPECT_EQ(headless::midiLog()[0].device, -1);
    finish();
    EXPECT_NE(optionsFile().find("midiDevice=1\r\n"), std::string::npos);
}

TEST_F(AppTest, ShutdownResetsAndClosesTheDeviceAndSendsNothingElse)
{
    headless::setMidiDevices({"Port A"});
    MidiSynth& synth = layOut();
    synth.keyDown('A');
    headless::clearMidiLog();
    // Destroys the engine while A is still down; synth dangles from here on, so the checks use
    // only the headless state. No note-off is expected: a Reset comes before the Close instead.
    finish();
    const auto& log = headless::midiLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].op, headless::MidiOp::Reset);
    EXPECT_EQ(log[1].op, headless::MidiOp::Close);
    EXPECT_EQ(headless::openDeviceCount(), 0);
}

TEST_F(AppTest, NoDeviceAtAllStillPlaysSilently)
{
    headless::setOpenFails(-1, true);
    MidiSynth& synth = layOut();
    synth.keyDown('A');
    synth.keyUp('A');
    synth.transposeBy(12);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(synth.keyboard.isKeyDown(8));
}

TEST_F(AppTest, KeyIndexZeroSoundsNote24AtVelocity100)
{
    MidiSynth& synth = layOut();
    // The second argument of pianoKey is false for a press and true for a release. Key index plus
    // 24 gives the note, and the indexes end at 72, so 73 and -1 lie just outside.
    synth.pianoKey(0, false, false);
    synth.pianoKey(0, true, false);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(24), noteOff(24)}));
    // Outside the keyboard nothing sounds and no key changes.
    synth.pianoKey(73, false, false);
    synth.pianoKey(-1, false, false);
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(AppTest, ReStrikingAKeyHeldByTheMouseSendsOffThenOnAndShowsTheKeyUpFor30ms)
{
    MidiSynth& synth = layOut();
    synth.pianoKey(8, false, false); // the mouse holds A's key
    headless::clearMidiLog();
    const uint32_t before = plat::timeGetTime();
    synth.keyDown('A');
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOff(32), noteOn(32)}));
    const auto& log = headless::midiLog();
    // Off and on carry the same time although the call lasts at least 30 ms, so the wait doesn't
    // fall between the two messages.
    EXPECT_EQ(log.front().time, log.back().time);
    EXPECT_GE(plat::timeGetTime() - before, 30u);
    EXPECT_TRUE(synth.keyboard.isKeyDown(8));
}

TEST_F(AppTest, WaitPollingWaitsTheGivenTimeAndZeroMeansThirty)
{
    MidiSynth& synth = layOut();
    EXPECT_GE(synth.waitPolling(0), 30u);
    const uint32_t t = plat::timeGetTime();
    EXPECT_GE(synth.waitPolling(7), 7u);
    EXPECT_LT(plat::timeGetTime() - t, 30u);
}

TEST_F(AppTest, TransposeClampsAtSixtyAndZeroResets)
{
    MidiSynth& synth = layOut();
    Instrument& v = synth.instruments.at(0);
    // The steps build on one another: 48 + 12 = 60, and a further 12 or 1 stays at 60; later -13 -
    // 60 = -73 is held at -60. A delta of 0 sets the value to 0 rather than adding nothing.
    const struct {
        int32_t delta;
        int32_t expected;
    } steps[] = {{12, 12}, {12, 24}, {12, 36},   {12, 48},   {12, 60},   {12, 60}, {1, 60},
                 {0, 0},   {-1, -1}, {-12, -13}, {-60, -60}, {-12, -60}, {0, 0}};
    for (const auto& s : steps) {
        synth.transposeBy(s.delta);
        EXPECT_EQ(v.transpose, s.expected) << "after " << s.delta;
    }
}

TEST_F(AppTest, TransposeWithSustainOnLiftsAndPressesThePedalAfterTheNoteOffs)
{
    MidiSynth& synth = layOut();
    synth.keyDown(' ');
    synth.keyDown('R');
    headless::clearMidiLog();
    synth.transposeBy(12);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOff(60), sustain(false), sustain(true)}));
    // The held key's release finds no note to end.
    headless::clearMidiLog();
    synth.keyUp('R');
    EXPECT_TRUE(sent().empty());

    // With the pedal up the same kind of change sends only the note-off. R now sounds 60 + 12 =
    // 72, as the earlier transposition is still in force.
    synth.keyUp(' ');
    headless::clearMidiLog();
    synth.keyDown('R');
    synth.transposeBy(1);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(72), noteOff(72)}));
}

TEST_F(AppTest, ApplyControlIgnoresUnknownAddresses)
{
    MidiSynth& synth = layOut();
    int32_t unrelated = 0;
    // Controls are recognised by the address of the value they change. Even the program's address
    // sends nothing by this route, while the volume's sends controller 7 with 1.0 * 127 = 127.
    synth.applyControl(nullptr);
    synth.applyControl(&unrelated);
    synth.applyControl(&synth.instruments.at(0).program);
    EXPECT_TRUE(sent().empty());

    synth.instruments.at(0).volume = 1.0;
    synth.applyControl(&synth.instruments.at(0).volume);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xB0, 7, 127}}));
}

TEST_F(AppTest, SelectorChoiceSetsTheProgramOnlyForItsOwnTarget)
{
    MidiSynth& synth = layOut();
    int32_t other = 0;
    synth.selectorChose(&other, 5);
    EXPECT_TRUE(sent().empty());
    synth.selectorChose(&synth.instruments.at(0).program, 40);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xC0, 40, 0}}));
    EXPECT_EQ(synth.instruments.at(0).program, 40);
}

TEST_F(AppTest, FocusLossReleasesComputerKeysAndTheRightHoldButNotALeftMouseNote)
{
    MidiSynth& synth = layOut();
    const TRect k = synth.keyboard.keyRect(0);
    synth.mouseDown(synth.keyboardX + k.Left + 5, synth.keyboardY + 120, 1); // key 0, left held
    synth.keyDown('A');
    synth.keyDown(' ');
    headless::clearMidiLog();

    headless::setApplicationActive(false);
    const uint32_t before = plat::timeGetTime();
    // The focus loss is handled inside this one call, which takes 20 ms. The pedal is lifted
    // before the note of A, 24 + 8 = 32, is ended.
    synth.poll();
    EXPECT_EQ(plat::timeGetTime() - before, 20u);
    EXPECT_EQ(sent(), (std::vector<Msg>{sustain(false), noteOff(32)}));
    for (bool down : synth.keysDown)
        EXPECT_FALSE(down);
    EXPECT_TRUE(synth.keyboard.isKeyDown(0));

    // A right-button hold ends with the focus, too.
    headless::setApplicationActive(true);
    synth.mouseDown(synth.keyboardX + k.Left + 5, synth.keyboardY + 120, 2);
    EXPECT_TRUE(synth.mouseHold);
    headless::clearMidiLog();
    headless::setApplicationActive(false);
    synth.poll();
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOff(24)}));
    EXPECT_FALSE(synth.mouseHold);
    EXPECT_EQ(synth.mouseKey, -1);
}
