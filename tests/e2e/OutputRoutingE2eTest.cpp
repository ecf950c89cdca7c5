// Where the notes go, across runs of the real program on a JACK server of the
// test's own: a device chosen in the Output menu is found again by its name
// when JACK programs start in another order, "Midi Mapper" plays while it is
// missing (and options.cfg keeps naming it), and it plays again once it is
// back; our own JACK port, chosen through options.cfg, sends what is played
// to whoever connects to it from outside.
#include "AudioAnalysis.h"
#include "DiskAudioTap.h"
#include "JackServer.h"
#include "MidiRecorder.h"
#include "PianoSession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int outputLabelX = 72, labelY = 29;
constexpr int menuRow = 20;
const std::vector<std::string> middleC{"90 3c 64", "90 3c 00"};

void writeOptionsFile(PianoSession& piano, int device, const std::string& name)
{
    TempFolder::write(piano.programFolder + "/options.cfg",
                      "<Kelvara Options>\r\nmidiDevice=" + std::to_string(device) + "\r\nmidiDeviceName=" + name +
                          "\r\nshowKeyAssignment=false\r\nwhiteModel=true\r\n"
                          "</Kelvara Options>\r\n");
}

// The device lines options.cfg holds for a choice.
std::string storedChoice(int device, const std::string& name)
{
    return "midiDevice=" + std::to_string(device) + "\r\nmidiDeviceName=" + name + "\r\n";
}

bool startAndShow(PianoSession& piano, const std::string& server,
                  std::map<std::string, std::string> env = {{"SDL_AUDIODRIVER", "none"}})
{
    env["JACK_DEFAULT_SERVER"] = server;
    return piano.start(env) && piano.waitForMainWindow();
}

// Middle C, tapped, reaches this port as its last two messages.
// The port was just opened: what it gets then ends with the volume.
void tapMiddleCInto(PianoSession& piano, MidiRecorder& port)
{
    ASSERT_TRUE(port.waitForLast("b0 07 5f", 20000)) << "the port was not opened";
    const size_t before = port.messages().size();
    piano.x.tap(XK_r);
    ASSERT_TRUE(port.waitForCount(before + 2, 10000)) << "middle C did not arrive";
    port.waitQuiet(100, 1000);
    const std::vector<std::string>& got = port.messages();
    EXPECT_EQ(std::vector<std::string>(got.begin() + before, got.end()), middleC);
}

void quit(PianoSession& piano)
{
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");
}

// ============================================================== device memory

TEST(OutputRouting, TheChosenDeviceIsFoundByNameMissingItTheMapperPlaysAndBackItPlaysAgain)
{
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << "jackd did not come up";
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    const int ahead = alsaPortsAhead();
    const int deviceB = ahead + 1;

    // First run: A and B in that order; B chosen in the Output menu.
    auto a = std::make_unique<MidiRecorder>(jack.name(), "A");
    auto b = std::make_unique<MidiRecorder>(jack.name(), "B");
    ASSERT_TRUE(a->ready() && b->ready());
    piano.writeOptions(-1, false, true);
    ASSERT_TRUE(startAndShow(piano, jack.name()));
    piano.clickAt(outputLabelX, labelY);
    std::optional<WindowInfo> menu = piano.waitForPopup(3000);
    ASSERT_TRUE(menu.has_value()) << "the Output menu did not open";
    piano.x.click(menu->x + 30, menu->y + (deviceB + 1) * menuRow + 11);
    ASSERT_TRUE(waitUntil([&] { return !piano.waitForPopup(0); }, 3000));
    ASSERT_NO_FATAL_FAILURE(tapMiddleCInto(piano, *b));
    quit(piano);
    EXPECT_NE(piano.options().find(storedChoice(deviceB, "B:in")), std::string::npos) << piano.options();
    EXPECT_TRUE(a->messages().empty());

    // Second run: the sinks come up the other way round, so A now sits where
    // B was.
    a.reset();
    b.reset();
    b = std::make_unique<MidiRecorder>(jack.name(), "B");
    a = std::make_unique<MidiRecorder>(jack.name(), "A");
    ASSERT_TRUE(a->ready() && b->ready());
    ASSERT_TRUE(startAndShow(piano, jack.name()));
    ASSERT_NO_FATAL_FAILURE(tapMiddleCInto(piano, *b));
    quit(piano);
    EXPECT_TRUE(a->messages().empty()) << "notes went to the device at the stored position";
    EXPECT_NE(piano.options().find(storedChoice(deviceB, "B:in")), std::string::npos) << piano.options();

    // Third run: B is missing. The built-in synthesiser sounds middle C, A
    // gets nothing, and the file still names B.
    b.reset();
    DiskAudioTap tap(piano.dir.file("audio.fifo"));
    ASSERT_TRUE(tap.ready());
    ASSERT_TRUE(startAndShow(piano, jack.name(),
                             {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", piano.dir.file("audio.fifo")}}));
    sleepMs(1000); // the SoundFont loads
    piano.x.key(XK_r, true);
    sleepMs(400);
    piano.x.key(XK_r, false);
    sleepMs(300);
    quit(piano);
    tap.stop();
    EXPECT_TRUE(a->messages().empty()) << "notes went to the device at the stored position";
    std::vector<float> left = leftChannel(tap.bytes());
    const long onset = firstSoundFrame(left, 0, 1e-4f);
    ASSERT_GE(onset, 0) << "Midi Mapper did not sound";
    EXPECT_NEAR(fundamentalHz(left, onset + 48000 / 20, 48000 / 5, 48000, 100, 1000), 261.63, 261.63 * 0.02);
    EXPECT_NE(piano.options().find(storedChoice(deviceB, "B:in")), std::string::npos) << piano.options();

    // Fourth run: B is back, after A this time.
    b = std::make_unique<MidiRecorder>(jack.name(), "B");
    ASSERT_TRUE(b->ready());
    ASSERT_TRUE(startAndShow(piano, jack.name()));
    ASSERT_NO_FATAL_FAILURE(tapMiddleCInto(piano, *b));
    quit(piano);
    EXPECT_TRUE(a->messages().empty());
}

// ============================================================== our own port

// Connects the output port of ours with that full name to input, as a
// patchbay program would.
bool connectPorts(const std::string& server, const std::string& output, const std::string& input)
{
    jack_status_t status;
    jack_client_t* c = jack_client_open("patchbay", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &status, server.c_str());
    if (!c)
        return false;
    const bool done = jack_connect(c, output.c_str(), input.c_str()) == 0;
    jack_client_close(c);
    return done;
}

TEST(OutputRouting, OurOwnJackPortSendsExactlyWhatIsPlayedToWhoeverConnects)
{
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << "jackd did not come up";
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    // The position is a stale one: the name decides.
    writeOptionsFile(piano, 5, "Kelvara Piano (JACK port)");
    ASSERT_TRUE(startAndShow(piano, jack.name()));

    MidiRecorder listener(jack.name(), "listener");
    ASSERT_TRUE(listener.ready());
    ASSERT_TRUE(
        waitUntil([&] { return connectPorts(jack.name(), "Kelvara Piano:MIDI out", listener.portName()); }, 3000, 50))
        << "no port Kelvara Piano:MIDI out";
    sleepMs(150);
    EXPECT_TRUE(listener.messages().empty()) << "what was sent before the connection arrived late";

    std::vector<std::string> expected = middleC;
    piano.x.tap(XK_r);
    piano.x.key(XK_a, true);
    sleepMs(100);
    piano.x.key(XK_a, false);
    piano.x.tap(XK_space);
    for (const char* m : {"90 20 64", "90 20 00", "b0 40 7f", "b0 40 00"})
        expected.push_back(m);
    listener.waitForCount(expected.size(), 3000);
    listener.waitQuiet(150, 1000);
    EXPECT_EQ(listener.messages(), expected);

    quit(piano);
    // The reset on the way out: no note was left sounding, the pedal goes up
    // on every channel.
    for (const std::string& m : pedalUpOnEveryChannel())
        expected.push_back(m);
    listener.waitForCount(expected.size(), 3000);
    listener.waitQuiet(100, 1000);
    EXPECT_EQ(listener.messages(), expected);
    EXPECT_NE(piano.options().find(storedChoice(5, "Kelvara Piano (JACK port)")), std::string::npos) << piano.options();
}

} // namespace
