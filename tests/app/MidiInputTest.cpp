// MIDI input as one more way to press the piano's keys: notes with their own
// velocity through the instrument (transposed, on channel 0), drawn on the
// keys; the pedal and program change acting as the button and the grid;
// bend and modulation passed on; and every held note ended when its source
// goes, a device changes or the program ends, but not when the focus goes.
#include "AppFixture.h"

#include "midi/MidiLog.h"
#include "platform/Keys.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

using namespace apptest;
using plat::MidiInSource;

namespace {

constexpr TColor keyUp = 0xF4F4F4;   // a white key's face, 244
constexpr TColor keyDown = 0xECECEC; // pressed, 236

uint32_t msg(int status, int data1, int data2)
{
    return uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}

// The lamp of the Sustain button.
TColor sustainLamp()
{
    return windowPixel(*Fmain, 375 + 20, 101 + 2);
}

class InputTest : public AppTest {
  protected:
    MidiSynth& ready()
    {
        synth = &layOut();
        return *synth;
    }

    // A message arrives and the engine's next turn takes it.
    void in(uint32_t message, MidiInSource source = MidiInSource::OwnJackPort)
    {
        headless::deliverMidiIn(source, message);
        synth->poll();
    }
    void gone(MidiInSource source)
    {
        headless::deliverMidiInGone(source);
        synth->poll();
    }

    // The middle of the white key with this index, low on its face, in
    // window pixels.
    TColor whiteKeyPixel(int32_t k) const
    {
        const TRect r = synth->keyboard.keyRect(k);
        return windowPixel(*Fmain, synth->keyboardX + (r.Left + r.Right) / 2, 241);
    }

    MidiSynth* synth = nullptr;
};

} // namespace

TEST_F(InputTest, NotesPlayWithTheirVelocityOnChannelZeroTransposedAndAreDrawn)
{
    struct Case {
        const char* name;
        int32_t transpose;
        uint32_t on, off;
        Msg sentOn, sentOff;
    };
    const Case cases[] = {
        {"middle C at 80", 0, msg(0x90, 60, 80), msg(0x80, 60, 0), {0x90, 60, 80}, {0x90, 60, 0}},
        {"transposed +5", 5, msg(0x90, 60, 80), msg(0x80, 60, 64), {0x90, 65, 80}, {0x90, 65, 0}},
        {"another channel, off as velocity 0", 0, msg(0x9A, 60, 1), msg(0x9A, 60, 0), {0x90, 60, 1}, {0x90, 60, 0}},
        {"two octaves down", -24, msg(0x95, 60, 127), msg(0x85, 60, 0), {0x90, 36, 127}, {0x90, 36, 0}},
    };
    ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth->transposeBy(0);
        synth->transposeBy(c.transpose);
        headless::clearMidiLog();
        ASSERT_EQ(whiteKeyPixel(36), keyUp);
        in(c.on);
        EXPECT_EQ(sent(), (std::vector<Msg>{c.sentOn}));
        // The key of the pitch that came in is drawn, whatever sounds.
        EXPECT_EQ(whiteKeyPixel(36), keyDown);
        EXPECT_EQ(whiteKeyPixel(38), keyUp);
        in(c.off);
        EXPECT_EQ(sent(), (std::vector<Msg>{c.sentOn, c.sentOff}));
        EXPECT_EQ(whiteKeyPixel(36), keyUp);
    }
}

TEST_F(InputTest, APitchOutsideTheDrawnKeysSoundsAndIsNotDrawn)
{
    ready();
    const int32_t beyond = 24 + synth->keyboard.getKeyCount();
    ASSERT_LT(beyond, 128);
    const PixelSurface& s = *Fmain->surface();
    const std::vector<uint8_t> before(s.bits, s.bits + size_t(s.pitch) * s.height);
    in(msg(0x90, 10, 70));
    in(msg(0x90, beyond, 90));
    EXPECT_EQ(std::vector<uint8_t>(s.bits, s.bits + size_t(s.pitch) * s.height), before);
    in(msg(0x80, 10, 0));
    in(msg(0x80, beyond, 0));
    EXPECT_EQ(sent(), (std::vector<Msg>{
                          {0x90, 10, 70}, {0x90, uint8_t(beyond), 90}, {0x90, 10, 0}, {0x90, uint8_t(beyond), 0}}));
}

// R is key 36, middle C. Either way round, the key sounds and is drawn
// until the last of its two holders lets go.
TEST_F(InputTest, AKeyHeldFromInputAndFromTheComputerKeyboardStaysUntilBothLetGo)
{
    ready();
    in(msg(0x90, 60, 80));
    synth->keyDown('R');
    synth->keyUp('R');
    EXPECT_EQ(whiteKeyPixel(36), keyDown);
    EXPECT_EQ(sent().back(), noteOn(60)); // the key struck again, still sounding
    in(msg(0x80, 60, 0));
    EXPECT_EQ(sent().back(), noteOff(60));
    EXPECT_EQ(whiteKeyPixel(36), keyUp);

    headless::clearMidiLog();
    synth->keyDown('R');
    in(msg(0x90, 60, 80));
    in(msg(0x80, 60, 0));
    EXPECT_EQ(whiteKeyPixel(36), keyDown);
    EXPECT_EQ(sent(), (std::vector<Msg>{noteOn(60), noteOff(60), {0x90, 60, 80}}));
    synth->keyUp('R');
    EXPECT_EQ(sent().back(), noteOff(60));
    EXPECT_EQ(whiteKeyPixel(36), keyUp);
}

TEST_F(InputTest, AKeyHeldFromInputAndByTheMouseStaysUntilBothLetGo)
{
    ready();
    const TRect r = synth->keyboard.keyRect(36);
    const int32_t x = synth->keyboardX + r.Left + 5, y = synth->keyboardY + 120;
    synth->mouseDown(x, y, 1);
    in(msg(0x90, 60, 80));
    in(msg(0x80, 60, 0));
    EXPECT_EQ(whiteKeyPixel(36), keyDown);
    EXPECT_EQ(sent().back(), (Msg{0x90, 60, 80}));
    synth->mouseUp(x, y, 1, false);
    EXPECT_EQ(sent().back(), noteOff(60));
    EXPECT_EQ(whiteKeyPixel(36), keyUp);

    // The mouse gliding off a key that input holds leaves it down.
    in(msg(0x90, 60, 80));
    synth->mouseDown(x, y, 1);
    const TRect next = synth->keyboard.keyRect(38);
    synth->mouseMove(synth->keyboardX + next.Left + 5, y, true, false);
    synth->mouseUp(synth->keyboardX + next.Left + 5, y, 1, false);
    EXPECT_EQ(whiteKeyPixel(36), keyDown);
    EXPECT_EQ(whiteKeyPixel(38), keyUp);
    in(msg(0x80, 60, 0));
    EXPECT_EQ(whiteKeyPixel(36), keyUp);
    EXPECT_EQ(sent().back(), noteOff(60));
}

// Two sources holding one pitch: the note ends with the second note-off.
// A note-off for a note never received ends nothing.
TEST_F(InputTest, APitchHeldFromTwoSourcesEndsWithTheLastAndAStrayNoteOffEndsNothing)
{
    ready();
    in(msg(0x90, 60, 80), MidiInSource::OwnJackPort);
    in(msg(0x90, 60, 90), MidiInSource::OwnAlsaPort);
    in(msg(0x80, 60, 0), MidiInSource::OwnJackPort);
    EXPECT_EQ(whiteKeyPixel(36), keyDown);
    in(msg(0x80, 62, 0), MidiInSource::OwnJackPort);
    synth->keyDown('T'); // key 38
    in(msg(0x80, 62, 0), MidiInSource::OwnAlsaPort);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0x90, 60, 80}, {0x90, 60, 0}, {0x90, 60, 90}, noteOn(62)}));
    in(msg(0x80, 60, 0), MidiInSource::OwnAlsaPort);
    EXPECT_EQ(sent().back(), noteOff(60));
    EXPECT_EQ(whiteKeyPixel(36), keyUp);
    EXPECT_EQ(whiteKeyPixel(38), keyDown);
}

TEST_F(InputTest, ControllerSixtyFourSwitchesSustainAsTheButtonDoes)
{
    ready();
    const TColor lampOff = sustainLamp();
    in(msg(0xB3, 64, 127));
    EXPECT_TRUE(synth->sustainOn);
    EXPECT_TRUE(synth->instruments.at(0).sustain);
    EXPECT_EQ(sustainLamp(), rgb(255, 255, 255));
    // Further values on the same side change nothing.
    in(msg(0xB0, 64, 100));
    in(msg(0xB0, 64, 64));
    EXPECT_EQ(sent(), (std::vector<Msg>{sustain(true)}));
    in(msg(0xB0, 64, 63));
    EXPECT_FALSE(synth->sustainOn);
    EXPECT_FALSE(synth->instruments.at(0).sustain);
    EXPECT_EQ(sustainLamp(), lampOff);
    EXPECT_EQ(sent(), (std::vector<Msg>{sustain(true), sustain(false)}));
    // The button afterwards starts from the pedal's side.
    in(msg(0xB0, 64, 127));
    synth->mouseDown(380, 105, 1);
    synth->mouseUp(380, 105, 1, false);
    EXPECT_FALSE(synth->sustainOn);
    EXPECT_EQ(sustainLamp(), lampOff);
}

// The display region after a program change from input is the one the grid's
// choice of the same instrument draws.
TEST_F(InputTest, ProgramChangeFortyShowsViolinAsTheGridWould)
{
    ready();
    auto display = [] {
        std::vector<TColor> px;
        for (int32_t y = 70; y < 119; ++y)
            for (int32_t x = 37; x < 339; ++x)
                px.push_back(windowPixel(*Fmain, x, y));
        return px;
    };
    const std::vector<TColor> piano = display();
    in(msg(0xC7, 40, 0));
    EXPECT_EQ(synth->instruments.at(0).program, 40);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xC0, 40, 0}}));
    const std::vector<TColor> fromInput = display();
    EXPECT_NE(fromInput, piano);
    synth->selectorChose(&synth->instruments.at(0).program, 0);
    EXPECT_EQ(display(), piano);
    synth->selectorChose(&synth->instruments.at(0).program, 40);
    EXPECT_EQ(display(), fromInput);
}

TEST_F(InputTest, BendAndModulationPassOnChannelZeroAndEverythingElseIsIgnored)
{
    ready();
    const uint32_t ignored[] = {
        msg(0xB0, 7, 20),   // volume: the fader's
        msg(0xB0, 10, 20),  // pan
        msg(0xB0, 123, 0),  // all notes off
        msg(0xA0, 60, 50),  // key pressure
        msg(0xD0, 50, 0),   // channel pressure
        msg(0xF8, 0, 0),    // clock
        msg(0xFE, 0, 0),    // active sensing
        msg(0x3C, 0x50, 0), // a lone data byte
    };
    for (uint32_t m : ignored)
        in(m);
    EXPECT_TRUE(sent().empty());
    in(msg(0xE4, 0x11, 0x50));
    in(msg(0xBF, 1, 99));
    EXPECT_EQ(sent(), (std::vector<Msg>{{0xE0, 0x11, 0x50}, {0xB0, 1, 99}}));
    EXPECT_FALSE(synth->sustainOn);
    EXPECT_EQ(synth->instruments.at(0).program, 0);
}

TEST_F(InputTest, ASourceThatGoesEndsItsNotesAndOnlyItsOwn)
{
    headless::setMidiInputDevices({"Keys"});
    start();
    program->synth.chooseInput("Keys");
    ready();
    in(msg(0x90, 60, 80), MidiInSource::ChosenDevice);
    in(msg(0x90, 62, 80), MidiInSource::ChosenDevice);
    in(msg(0x90, 64, 80), MidiInSource::OwnAlsaPort);
    headless::clearMidiLog();
    gone(MidiInSource::ChosenDevice);
    EXPECT_EQ(sent(), (std::vector<Msg>{{0x90, 60, 0}, {0x90, 62, 0}}));
    EXPECT_EQ(whiteKeyPixel(36), keyUp);
    EXPECT_EQ(whiteKeyPixel(38), keyUp);
    EXPECT_EQ(whiteKeyPixel(40), keyDown);
    // Its late note-off ends nothing more.
    in(msg(0x80, 60, 0), MidiInSource::ChosenDevice);
    EXPECT_EQ(sent().size(), 2u);
}

// Every way a device changes or the program ends sends the note-offs, on the
// device that played the notes, and leaves no key drawn down.
TEST_F(InputTest, HeldInputNotesEndWhenADeviceChangesAndAtTheEnd)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        bool chosenOnly; // only the chosen device's notes end
    };
    const Case cases[] = {
        {"output device chosen", [this] { synth->chooseOutput(0, "Port A"); }, false},
        {"input device chosen", [this] { synth->chooseInput("Other keys"); }, true},
        {"input set to none", [this] { synth->chooseInput(""); }, true},
        {"the end", [this] { finish(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        headless::setMidiDevices({"Port A"});
        headless::setMidiInputDevices({"Keys", "Other keys"});
        start();
        program->synth.chooseInput("Keys");
        ready();
        in(msg(0x90, 60, 80), MidiInSource::ChosenDevice);
        in(msg(0x90, 64, 80), MidiInSource::OwnJackPort);
        headless::clearMidiLog();
        c.change();
        const Lines lines = midiLines();
        auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
        ASSERT_LT(at("90 3C 00"), ptrdiff_t(lines.size())) << ::testing::PrintToString(lines);
        // Before the device that played it is reset.
        EXPECT_LT(at("90 3C 00"), at("reset -1"));
        if (c.chosenOnly) {
            EXPECT_EQ(lines, (Lines{"90 3C 00"}));
            EXPECT_EQ(whiteKeyPixel(40), keyDown);
        } else {
            EXPECT_LT(at("90 40 00"), at("reset -1"));
        }
        if (program) {
            EXPECT_EQ(whiteKeyPixel(36), keyUp);
        }
    }
}

TEST_F(InputTest, StartOpensOurPortsAndTheDeviceKeptByNameWhereverItIsNow)
{
    writeOptions("<Kelvara Options>\r\nmidiDevice=-1\r\nmidiInputName=Keys B\r\n"
                 "showKeyAssignment=false\r\nwhiteModel=true\r\n</Kelvara Options>\r\n");
    headless::setMidiInputDevices({"Keys C", "Keys B", "Keys A"});
    start();
    EXPECT_TRUE(headless::ownInputPortsOpen());
    EXPECT_EQ(headless::openInputDevice(), 1);
    EXPECT_EQ(program->synth.openInputName(), "Keys B");
    finish();
    EXPECT_FALSE(headless::ownInputPortsOpen());
    EXPECT_EQ(headless::openInputDevice(), -1);
    EXPECT_NE(optionsFile().find("\r\nmidiInputName=Keys B\r\n"), std::string::npos) << optionsFile();
}

// Missing, or failing to open: no input that run, the name kept so it is
// opened again once it is back.
TEST_F(InputTest, ADeviceMissingOrFailingAtStartGivesNoInputAndKeepsTheName)
{
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "missing");
        TearDown();
        SetUp();
        writeOptions("<Kelvara Options>\r\nmidiDevice=-1\r\nmidiInputName=Keys B\r\n"
                     "showKeyAssignment=false\r\nwhiteModel=true\r\n</Kelvara Options>\r\n");
        headless::setMidiInputDevices(failing ? std::vector<std::string>{"Keys B"}
                                              : std::vector<std::string>{"Keys A"});
        headless::setInputOpenFails(0, failing);
        start();
        EXPECT_EQ(headless::openInputDevice(), -1);
        EXPECT_EQ(program->synth.openInputName(), "");
        ready();
        headless::deliverMidiIn(MidiInSource::ChosenDevice, msg(0x90, 60, 80));
        in(msg(0x90, 62, 80)); // our own ports still play
        EXPECT_EQ(sent(), (std::vector<Msg>{{0x90, 62, 80}}));
        finish();
        EXPECT_EQ(optionsFile(), "<Kelvara Options>\r\nmidiDevice=-1\r\nmidiInputName=Keys B\r\n"
                                 "showKeyAssignment=false\r\nwhiteModel=true\r\n</Kelvara Options>\r\n");
    }
}

// The main loop wakes for input at once, and the focus going elsewhere lets
// go of computer keys but not of what input holds.
TEST_F(InputTest, InputWakesTheLoopAtOnceAndIsNotLetGoOfWhenTheFocusGoes)
{
    start();
    program->createForms();
    headless::postMidiIn(running + 7, MidiInSource::OwnJackPort, msg(0x90, 60, 80));
    headless::postKeyDown(running + 20, 'T');
    headless::postApplicationActive(running + 100, false);
    TColor drawnInactive = 0;
    headless::postCall(running + 900, [&] {
        synth = &program->synth;
        drawnInactive = whiteKeyPixel(36);
    });
    headless::postMidiIn(running + 1003, MidiInSource::OwnJackPort, msg(0x80, 60, 0));
    headless::postCall(running + 1100, [&] { program->synth.quitRequest = true; });
    program->run();
    EXPECT_EQ(timeOf({0x90, 60, 80}), int64_t(running + 7));
    EXPECT_GT(timeOf(noteOff(62)), int64_t(running + 100));
    EXPECT_LT(timeOf(noteOff(62)), int64_t(running + 200));
    EXPECT_EQ(drawnInactive, keyDown);
    EXPECT_EQ(timeOf({0x90, 60, 0}), int64_t(running + 1003));
}

// Input, computer keys and the mouse mixed at random with the pedal,
// transposition, sources going and devices changing: once every hand and
// every source has let go, no note sounds on any device and no key is
// drawn down.
TEST_F(InputTest, NoNoteIsLeftSoundingAfterARandomMixOfInputAndKeys)
{
    headless::setMidiDevices({"Port A", "Port B"});
    headless::setMidiInputDevices({"Keys"});
    start();
    program->synth.chooseInput("Keys");
    ready();
    std::mt19937 random(20261216);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const MidiInSource sources[] = {MidiInSource::OwnJackPort, MidiInSource::OwnAlsaPort, MidiInSource::ChosenDevice};
    const uint16_t keys[] = {'R', 'T', 'Y', 'E'}; // keys 36, 38, 40, 35
    std::set<std::pair<int, int>> held;           // (source, pitch) the test holds
    std::set<uint16_t> keysHeld;
    for (int step = 0; step < 4000; ++step) {
        const int source = pick(3);
        const int pitch = 56 + pick(10);
        switch (pick(12)) {
        case 0:
        case 1:
        case 2:
            in(msg(0x90 | pick(16), pitch, 1 + pick(127)), sources[source]);
            held.insert({source, pitch});
            break;
        case 3:
        case 4:
            in(msg(pick(2) ? 0x80 : 0x90, pitch, 0), sources[source]);
            held.erase({source, pitch});
            break;
        case 5: {
            const uint16_t k = keys[pick(4)];
            if (keysHeld.insert(k).second)
                synth->keyDown(k);
            else if (keysHeld.erase(k))
                synth->keyUp(k);
            break;
        }
        case 6:
            gone(sources[source]);
            std::erase_if(held, [&](const auto& h) { return h.first == source; });
            break;
        case 7:
            in(msg(0xB0, 64, pick(2) ? 127 : 0));
            break;
        case 8:
            synth->transposeBy(pick(3) - 1);
            break;
        case 9:
            if (pick(8) == 0) {
                synth->chooseOutput(pick(2), pick(2) ? "Port A" : "Port B");
                held.clear(); // every input note ended
            }
            break;
        case 10:
            if (pick(8) == 0) {
                synth->chooseInput(pick(2) ? "Keys" : "");
                std::erase_if(held, [](const auto& h) { return h.first == 2; });
            }
            break;
        default:
            synth->releaseComputerKeys();
            keysHeld.clear();
            break;
        }
    }
    for (const auto& [source, pitch] : held)
        in(msg(0x80, pitch, 0), sources[source]);
    for (uint16_t k : keysHeld)
        synth->keyUp(k);
    in(msg(0xB0, 64, 0));

    std::map<std::pair<int32_t, int>, int> sounding; // (device, pitch) -> velocity
    for (const headless::MidiRecord& r : headless::midiLog()) {
        if (r.op == headless::MidiOp::Reset)
            std::erase_if(sounding, [&](const auto& s) { return s.first.first == r.device; });
        else if (r.op == headless::MidiOp::Short && (r.status() & 0xF0) == 0x90 && r.data2() > 0)
            sounding[{r.device, r.data1()}] = r.data2();
        else if (r.op == headless::MidiOp::Short && (r.status() & 0xF0) == 0x90)
            sounding.erase({r.device, r.data1()});
    }
    for (const auto& [where, velocity] : sounding)
        ADD_FAILURE() << "device " << where.first << " still sounds pitch " << where.second;
    for (int32_t k = 0; k < synth->keyboard.getKeyCount(); ++k)
        EXPECT_FALSE(synth->keyboard.isKeyDown(k)) << "key " << k;
}
