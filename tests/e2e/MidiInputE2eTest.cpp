// The real program played from a MIDI keyboard, on a JACK server of the
// test's own: a sender connected to "Kelvara Piano:MIDI in" is heard at the
// chosen output with its own velocity and the piano's transpose, drawn on
// the keys, the Sustain button and the instrument display as the piano's own
// controls draw them, and a note held when the sender is cut off ends. An
// input device chosen in the Output menu is found again by its name when
// the programs start in another order, and a missing one leaves the program
// running, its name kept.
#include "JackServer.h"
#include "MidiRecorder.h"
#include "MidiSender.h"
#include "PianoSession.h"

#include "platform/Types.h"

#include <RtMidi.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* ownInput = "Kelvara Piano:MIDI in";
constexpr int outputLabelX = 72, labelY = 29;
constexpr int menuRow = 20;
// Client-area places of the main window.
const TRect keyboard{0, 130, mainWidth, mainHeight};
const TRect sustainButton{375, 101, 431, 120};
const TRect instrumentDisplay{37, 70, 339, 119};
constexpr int plusButtonX = 785, transposeButtonY = 110;
constexpr int displayX = 188, displayY = 95;
constexpr int gridColumns = 8, gridRows = 16;
constexpr int violin = 40;

void writeOptionsFile(PianoSession& piano, int device, const std::string& output, const std::string& input = "")
{
    std::string text = "<Kelvara Options>\r\nmidiDevice=" + std::to_string(device) + "\r\nmidiDeviceName=" + output +
                       "\r\nshowKeyAssignment=false\r\nwhiteModel=true\r\n";
    if (!input.empty())
        text += "midiInputName=" + input + "\r\n";
    TempFolder::write(piano.programFolder + "/options.cfg", text + "</Kelvara Options>\r\n");
}

bool startAndShow(PianoSession& piano, const std::string& server)
{
    return piano.start({{"SDL_AUDIODRIVER", "none"}, {"JACK_DEFAULT_SERVER", server}}) && piano.waitForMainWindow();
}

void quit(PianoSession& piano)
{
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");
}

// What the sink got after the first `from` messages, once it has `count`
// more and nothing else comes.
std::vector<std::string> arrivedSince(MidiRecorder& sink, size_t from, size_t count)
{
    sink.waitForCount(from + count, 3000);
    sink.waitQuiet(150, 1000);
    const std::vector<std::string>& all = sink.messages();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
}

// A note's end as the piano sends it: either form a device takes.
bool endsNote(const std::string& message, int note)
{
    char on[16], off[16];
    std::snprintf(on, sizeof on, "90 %02x 00", note);
    std::snprintf(off, sizeof off, "80 %02x", note);
    return message == on || message.rfind(off, 0) == 0;
}

class PlayedFromAKeyboard : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(jack.ready()) << "jackd did not come up";
        ASSERT_TRUE(piano.ready());
        sink = std::make_unique<MidiRecorder>(jack.name(), "sink");
        ASSERT_TRUE(sink->ready());
        writeOptionsFile(piano, alsaPortsAhead(), "sink:in");
        ASSERT_TRUE(startAndShow(piano, jack.name()));
        keys = std::make_unique<MidiSender>(jack.name(), "keys");
        ASSERT_TRUE(keys->ready());
        ASSERT_TRUE(keys->connectTo(ownInput, 5000)) << "no port " << ownInput;
        sink->waitQuiet(300, 3000); // the device's program and volume at start
        ASSERT_TRUE(keys->awaitCycles());
    }

    ScreenPicture shot()
    {
        sleepMs(150); // the picture is presented at the end of the pass
        return piano.x.grab(piano.main.x, piano.main.y, mainWidth, mainHeight);
    }

    // Sends the message and returns what the sink got for it.
    std::vector<std::string> play(std::vector<uint8_t> message, size_t expected)
    {
        const size_t before = sink->messages().size();
        keys->send(message);
        return arrivedSince(*sink, before, expected);
    }

    JackServer jack;
    PianoSession piano;
    std::unique_ptr<MidiRecorder> sink;
    std::unique_ptr<MidiSender> keys;
};

// The pixels of the region in which two pictures differ; 0 when they agree.
int differing(const ScreenPicture& a, const ScreenPicture& b, const TRect& r)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            n += a.at(x, y) != b.at(x, y);
    return n;
}

TEST_F(PlayedFromAKeyboard, NotesSoundWithTheirTouchAndShowOnTheKeysTheSustainButtonAndTheDisplay)
{
    const ScreenPicture before = shot();

    // Middle C at velocity 80 on channel 3: on channel 0 at the player's touch,
    // drawn pressed exactly as the computer keyboard's key for it draws it.
    EXPECT_EQ(play({0x92, 60, 80}, 1), std::vector<std::string>{"90 3c 50"});
    const ScreenPicture held = shot();
    std::vector<std::string> got = play({0x82, 60, 0}, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(endsNote(got[0], 60)) << got[0];
    EXPECT_EQ(differing(shot(), before, keyboard), 0) << "a key is still drawn pressed";
    piano.x.key(XK_r, true);
    const ScreenPicture heldByKey = shot();
    piano.x.key(XK_r, false);
    ASSERT_GT(differing(heldByKey, before, keyboard), 0) << "the key for middle C drew nothing";
    EXPECT_EQ(differing(held, heldByKey, keyboard), 0) << "middle C is not drawn pressed as its key draws it";
    sink->waitQuiet(150, 1000);

    // The pedal: the Sustain button as the mouse switches it.
    EXPECT_EQ(play({0xB0, 64, 127}, 1), std::vector<std::string>{"b0 40 7f"});
    const ScreenPicture pedalDown = shot();
    EXPECT_GT(differing(pedalDown, before, sustainButton), 0) << "the Sustain button is not drawn on";
    EXPECT_EQ(play({0xB0, 64, 0}, 1), std::vector<std::string>{"b0 40 00"});
    EXPECT_EQ(differing(shot(), before, sustainButton), 0) << "the Sustain button is still drawn on";
    piano.clickAt(sustainButton.Left + 28, sustainButton.Top + 9);
    EXPECT_EQ(differing(shot(), pedalDown, sustainButton), 0);
    piano.clickAt(sustainButton.Left + 28, sustainButton.Top + 9);
    sink->waitQuiet(150, 1000);

    // Program change 40: the violin, shown as the grid's choice shows it.
    got = play({0xC0, violin}, 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "c0 28");
    const ScreenPicture violinByMidi = shot();
    EXPECT_GT(differing(violinByMidi, before, instrumentDisplay), 0) << "the display did not change";
    piano.clickAt(displayX, displayY);
    std::optional<WindowInfo> grid = piano.waitForPopup(3000);
    ASSERT_TRUE(grid.has_value()) << "the instrument grid did not open";
    const int cellW = (grid->width - 1) / gridColumns, cellH = (grid->height - 1) / gridRows;
    piano.x.click(grid->x + (violin / gridRows) * cellW + cellW / 2, grid->y + (violin % gridRows) * cellH + cellH / 2);
    ASSERT_TRUE(waitUntil([&] { return !piano.waitForPopup(0); }, 3000));
    EXPECT_EQ(differing(shot(), violinByMidi, instrumentDisplay), 0) << "the display does not show the violin";
    sink->waitQuiet(150, 1000);

    // Transpose +5 applies to what comes in.
    for (int i = 0; i < 5; ++i) {
        piano.clickAt(plusButtonX, transposeButtonY);
        sleepMs(60);
    }
    sink->waitQuiet(150, 1000);
    EXPECT_EQ(play({0x90, 60, 80}, 1), std::vector<std::string>{"90 41 50"});
    got = play({0x90, 60, 0}, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(endsNote(got[0], 65)) << got[0];

    // A note held when the patchbay cuts the sender off ends.
    EXPECT_EQ(play({0x90, 62, 70}, 1), std::vector<std::string>{"90 43 46"});
    const size_t held67 = sink->messages().size();
    ASSERT_TRUE(keys->disconnectFrom(ownInput));
    got = arrivedSince(*sink, held67, 1);
    ASSERT_EQ(got.size(), 1u) << "no note-off after the sender was cut off";
    EXPECT_TRUE(endsNote(got[0], 67)) << got[0];
    EXPECT_EQ(differing(shot(), before, keyboard), 0) << "a key is still drawn pressed";
    quit(piano);
}

// ============================================================== the chosen device

// The Output menu's row of input device i: below the output devices come a
// separator, the heading "MIDI input" and "None"; the separator's height is
// what the menu's height leaves over.
int inputDeviceRowY(const WindowInfo& menu, int outputRows, int inputRows, int i)
{
    const int separator = menu.height - 1 - menuRow * (outputRows + 2 + inputRows);
    return menu.y + menuRow * outputRows + separator + menuRow * (2 + i) + menuRow / 2;
}

// The input devices the program lists ahead of JACK's: the ALSA sequencer's
// readable ports.
int alsaInputsAhead()
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return 0;
    try {
        RtMidiIn in(RtMidi::LINUX_ALSA, "kelvara-e2e-probe");
        return static_cast<int>(in.getPortCount());
    } catch (...) {
        return 0;
    }
}

// A note from the sender, heard at the sink or not.
bool heard(MidiSender& sender, MidiRecorder& sink, int note)
{
    sink.waitQuiet(150, 2000);
    const size_t before = sink.messages().size();
    sender.send(0x90, static_cast<uint8_t>(note), 90);
    sender.send(0x80, static_cast<uint8_t>(note), 0);
    sink.waitForCount(before + 2, 1500);
    sink.waitQuiet(150, 1000);
    const std::vector<std::string>& all = sink.messages();
    char on[16];
    std::snprintf(on, sizeof on, "90 %02x 5a", note);
    for (size_t i = before; i < all.size(); ++i)
        if (all[i] == on)
            return true;
    return false;
}

TEST(MidiInputDevice, ChosenInTheMenuKeptByNameAcrossARestartAndMissingAtStart)
{
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << "jackd did not come up";
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    MidiRecorder sink(jack.name(), "sink");
    ASSERT_TRUE(sink.ready());
    const int ahead = alsaPortsAhead();
    writeOptionsFile(piano, ahead, "sink:in");

    // First run: A and B in that order; B chosen in the menu.
    auto a = std::make_unique<MidiSender>(jack.name(), "A");
    auto b = std::make_unique<MidiSender>(jack.name(), "B");
    ASSERT_TRUE(a->ready() && b->ready());
    ASSERT_TRUE(startAndShow(piano, jack.name()));
    EXPECT_FALSE(heard(*b, sink, 62)) << "nothing is chosen yet";
    piano.clickAt(outputLabelX, labelY);
    std::optional<WindowInfo> menu = piano.waitForPopup(3000);
    ASSERT_TRUE(menu.has_value()) << "the Output menu did not open";
    // Midi Mapper, ALSA's ports, the sink, our own JACK port and ALSA port;
    // then ALSA's readable ports, A and B.
    const int outputRows = 1 + ahead + 2 + (access("/dev/snd/seq", R_OK | W_OK) == 0 ? 1 : 0);
    const int inputsAhead = alsaInputsAhead();
    piano.x.click(menu->x + 30, inputDeviceRowY(*menu, outputRows, inputsAhead + 2, inputsAhead + 1));
    ASSERT_TRUE(waitUntil([&] { return !piano.waitForPopup(0); }, 3000));
    EXPECT_TRUE(heard(*b, sink, 62)) << "the chosen device B is not heard";
    EXPECT_FALSE(heard(*a, sink, 64)) << "A was not chosen";
    quit(piano);
    EXPECT_NE(piano.options().find("midiInputName=B:out\r\n"), std::string::npos) << piano.options();

    // Second run: the senders come up the other way round, so A sits where
    // B was.
    a.reset();
    b.reset();
    b = std::make_unique<MidiSender>(jack.name(), "B");
    a = std::make_unique<MidiSender>(jack.name(), "A");
    ASSERT_TRUE(a->ready() && b->ready());
    ASSERT_TRUE(startAndShow(piano, jack.name()));
    EXPECT_TRUE(heard(*b, sink, 62)) << "B was not found again by its name";
    EXPECT_FALSE(heard(*a, sink, 64)) << "the device at B's old place was opened";
    quit(piano);

    // Third run: B is missing. The program runs on, A is not heard, and the
    // file still names B.
    b.reset();
    ASSERT_TRUE(startAndShow(piano, jack.name()));
    EXPECT_FALSE(heard(*a, sink, 64));
    piano.x.tap(XK_r);
    EXPECT_TRUE(sink.waitForCount(sink.messages().size() + 1, 3000)) << "the piano does not play";
    quit(piano);
    EXPECT_NE(piano.options().find("midiInputName=B:out\r\n"), std::string::npos) << piano.options();

    // Fourth run: B is back, and heard again.
    b = std::make_unique<MidiSender>(jack.name(), "B");
    ASSERT_TRUE(b->ready());
    ASSERT_TRUE(startAndShow(piano, jack.name()));
    EXPECT_TRUE(heard(*b, sink, 62));
    quit(piano);
}

} // namespace
