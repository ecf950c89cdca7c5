// Devices and files that go wrong under the real program: the JACK port it
// plays on, or the whole JACK server, vanishing while notes sound; the
// built-in synthesiser without a usable SoundFont or library; a system whose
// /dev/shm cannot be written. Each time the program runs on silently, still
// answers, ends normally with its options saved and prints nothing; a device
// chosen again from the Output menu plays.
//
// Contents
//   helpers          the Output menu, the ALSA ports listed ahead of JACK's
//   port vanishes    its client goes away, or the port alone
//   server vanishes  ended in order, or killed
//   synthesiser      SoundFont missing or cut short, library unusable
//   unusual systems  /dev/shm not writable
#include "JackServer.h"
#include "MidiRecorder.h"
#include "PianoSession.h"

#include <RtMidi.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {

// ============================================================== helpers

// Client-area geometry of the main window that the tests aim at.
constexpr int outputLabelX = 72, labelY = 29;
constexpr int keyboardX = 38, keyboardY = 141;
constexpr int menuRow = 20;
// The keys and what they play at start-up.
constexpr unsigned long keyMiddleC = XK_r, keyLowAb = XK_a;
const std::string middleCOn = "90 3c 64", middleCOff = "90 3c 00", lowAbOn = "90 20 64";

bool has(const std::vector<std::string>& messages, const std::string& one)
{
    return std::find(messages.begin(), messages.end(), one) != messages.end();
}

// Opens the Output menu; its rows are "Midi Mapper" and one per device.
std::optional<WindowInfo> openOutputMenu(PianoSession& piano)
{
    piano.clickAt(outputLabelX, labelY);
    return piano.waitForPopup(3000);
}

int menuRows(const WindowInfo& menu)
{
    return (menu.height - 1) / menuRow;
}

// Our own ports, listed after the system's: the JACK one while a server
// runs, the ALSA one where the sequencer exists.
int ownPorts(bool jackRuns)
{
    return (jackRuns ? 1 : 0) + (access("/dev/snd/seq", R_OK | W_OK) == 0 ? 1 : 0);
}

bool waitMenuClosed(PianoSession& piano)
{
    return waitUntil([&] { return !piano.waitForPopup(0); }, 3000);
}

void chooseRow(PianoSession& piano, const WindowInfo& menu, int row)
{
    piano.x.click(menu.x + 30, menu.y + row * menuRow + 11);
}

// Keys and a click on the piano while nothing can hear them.
void playIntoNothing(PianoSession& piano)
{
    for (int n = 0; n < 10; ++n)
        piano.x.tap(n % 2 ? keyMiddleC : keyLowAb, 15);
    piano.x.tap(XK_space);
    piano.clickAt(keyboardX + 200, keyboardY + 110);
}

// From the Output menu, the JACK port listed after the ALSA ports: middle C
// played there must arrive.
void chooseAndPlay(PianoSession& piano, int device, MidiRecorder& port)
{
    std::optional<WindowInfo> menu = openOutputMenu(piano);
    ASSERT_TRUE(menu.has_value()) << "the Output menu did not open";
    ASSERT_EQ(menuRows(*menu), device + 2 + ownPorts(true))
        << "Midi Mapper, the ALSA ports, the one JACK port and our own";
    chooseRow(piano, *menu, device + 1);
    ASSERT_TRUE(waitMenuClosed(piano));
    piano.x.tap(keyMiddleC);
    EXPECT_TRUE(port.waitForCount(4, 3000)) << "nothing arrived at the port chosen again";
}

// Esc ends the program normally: exit code 0, the device chosen last saved,
// the port reset on the way out, and not a word printed. The port got the
// program and volume when it was chosen, then middle C.
void quitAndCheck(PianoSession& piano, int device, MidiRecorder& port)
{
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    std::vector<std::string> expected{"c0 00", "b0 07 5f", middleCOn, middleCOff};
    for (const std::string& m : pedalUpOnEveryChannel())
        expected.push_back(m);
    port.waitForCount(expected.size(), 3000);
    port.waitQuiet(100, 1000);
    EXPECT_EQ(port.messages(), expected);
    EXPECT_NE(piano.options().find("midiDevice=" + std::to_string(device) + "\r\n"), std::string::npos)
        << piano.options();
    EXPECT_EQ(piano.output(), "");
}

// A synthesiser port (back) on the server under the name "synth" is a new
// port: chosen from the Output menu it receives the reset and middle C, and
// Esc then ends the program normally.
void chooseNewSynthPlayAndQuit(PianoSession& piano, int device, const std::string& server)
{
    MidiRecorder synth(server, "synth");
    ASSERT_TRUE(synth.ready());
    ASSERT_NO_FATAL_FAILURE(chooseAndPlay(piano, device, synth));
    quitAndCheck(piano, device, synth);
}

// The program started on the first port of that server, holding middle C
// and the low A flat, both of which have reached the port.
void startHoldingTwoNotes(PianoSession& piano, const std::string& server, int device, MidiRecorder& first)
{
    piano.writeOptions(device, false, true);
    ASSERT_TRUE(piano.start({{"JACK_DEFAULT_SERVER", server}, {"SDL_AUDIODRIVER", "none"}}));
    ASSERT_TRUE(piano.waitForMainWindow());
    piano.x.key(keyMiddleC, true);
    piano.x.key(keyLowAb, true);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<std::string>& got = first.messages();
            return has(got, middleCOn) && has(got, lowAbOn);
        },
        3000))
        << "the notes never reached the first port";
}

// ============================================================== port vanishes

struct PortLoss {
    const char* name;
    bool clientCloses; // else the client stays and only its port goes
};

void PrintTo(const PortLoss& loss, std::ostream* out)
{
    *out << loss.name;
}

class PortVanishes : public ::testing::TestWithParam<PortLoss> {};

TEST_P(PortVanishes, WhileNotesSoundTheProgramRunsOnAndAPortChosenAgainPlays)
{
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << "jackd did not come up";
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    auto first = std::make_unique<MidiRecorder>(jack.name(), "synth");
    ASSERT_TRUE(first->ready());
    const int device = alsaPortsAhead();
    ASSERT_NO_FATAL_FAILURE(startHoldingTwoNotes(piano, jack.name(), device, *first));
    XSession& x = piano.x;
    if (GetParam().clientCloses)
        first.reset();
    else
        ASSERT_TRUE(first->unregisterPort());
    sleepMs(100);
    x.key(keyLowAb, false);
    x.key(keyMiddleC, false);
    playIntoNothing(piano);
    sleepMs(300);
    ASSERT_TRUE(piano.program->running()) << piano.output();

    // A synthesiser that comes back under the same name is a new port.
    chooseNewSynthPlayAndQuit(piano, device, jack.name());
}

INSTANTIATE_TEST_SUITE_P(TwoWays, PortVanishes,
                         ::testing::Values(PortLoss{"ClientGoesAway", true}, PortLoss{"PortUnregistered", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ============================================================== server vanishes

struct ServerEnd {
    const char* name;
    int signal;
};

void PrintTo(const ServerEnd& end, std::ostream* out)
{
    *out << end.name;
}

class ServerVanishes : public ::testing::TestWithParam<ServerEnd> {};

// The program asks a missing server again only a second after it last found
// none; a person starting one takes longer than that.
constexpr int serverRetryMs = 1100;

// The rows of the Output menu, opened and closed again by a key (which does
// nothing else); 0 when it did not open.
int outputMenuRows(PianoSession& piano)
{
    std::optional<WindowInfo> menu = openOutputMenu(piano);
    if (!menu)
        return 0;
    piano.x.tap(XK_Escape);
    return waitMenuClosed(piano) ? menuRows(*menu) : 0;
}

TEST_P(ServerVanishes, WhileNotesSoundTheProgramRunsOnAndANewServerPlays)
{
    const int signal = GetParam().signal;
    auto jack = std::make_unique<JackServer>();
    ASSERT_TRUE(jack->ready()) << "jackd did not come up";
    const std::string serverName = jack->name();
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    auto first = std::make_unique<MidiRecorder>(serverName, "synth");
    ASSERT_TRUE(first->ready());
    const int device = alsaPortsAhead();
    ASSERT_NO_FATAL_FAILURE(startHoldingTwoNotes(piano, serverName, device, *first));
    XSession& x = piano.x;
    ASSERT_TRUE(jack->end(signal)) << "jackd did not end";
    first.reset();
    x.key(keyLowAb, false);
    x.key(keyMiddleC, false);
    playIntoNothing(piano);

    // The main loop still answers, and asks after the devices: the menu
    // opens at once and lists no JACK port.
    double asked = nowMs();
    EXPECT_EQ(outputMenuRows(piano), device + 1 + ownPorts(false));
    EXPECT_LT(nowMs() - asked, 1500) << "the menu waited for the vanished server";
    ASSERT_TRUE(piano.program->running()) << piano.output();

    // A server that comes back, is seen in the menu, and goes away again
    // before its port is chosen.
    jack = std::make_unique<JackServer>(serverName);
    ASSERT_TRUE(jack->ready()) << "jackd did not come up again";
    auto second = std::make_unique<MidiRecorder>(serverName, "synth");
    ASSERT_TRUE(second->ready());
    sleepMs(std::max(0, serverRetryMs - static_cast<int>(nowMs() - asked)));
    EXPECT_EQ(outputMenuRows(piano), device + 2 + ownPorts(true));
    ASSERT_TRUE(jack->end(signal)) << "jackd did not end";
    second.reset();
    playIntoNothing(piano);

    jack = std::make_unique<JackServer>(serverName);
    ASSERT_TRUE(jack->ready()) << "jackd did not come up a third time";
    chooseNewSynthPlayAndQuit(piano, device, serverName);
}

INSTANTIATE_TEST_SUITE_P(TwoWays, ServerVanishes,
                         ::testing::Values(ServerEnd{"EndedInOrder", SIGTERM}, ServerEnd{"Killed", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// ============================================================== synthesiser

constexpr const char* systemSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

struct BrokenSynth {
    const char* name;
    // Prepares the folder and adds to the program's environment; false when
    // this machine lacks what the case needs.
    std::function<bool(const std::string& folder, std::map<std::string, std::string>& env)> prepare;
};

void PrintTo(const BrokenSynth& broken, std::ostream* out)
{
    *out << broken.name;
}

class SynthUnusable : public ::testing::TestWithParam<BrokenSynth> {};

const BrokenSynth brokenSynths[] = {
    {"SoundFontMissing",
     [](const std::string& folder, std::map<std::string, std::string>& env) {
         env["KELVARA_SOUNDFONT"] = folder + "/none.sf2";
         return true;
     }},
    // The real SoundFont's first megabyte: its headers promise much more.
    {"SoundFontCutShort",
     [](const std::string& folder, std::map<std::string, std::string>& env) {
         std::ifstream in(systemSoundFont, std::ios::binary);
         std::string head(1 << 20, '\0');
         if (!in.read(head.data(), static_cast<std::streamsize>(head.size())))
             return false;
         env["KELVARA_SOUNDFONT"] = folder + "/short.sf2";
         return TempFolder::write(env["KELVARA_SOUNDFONT"], head);
     }},
    // Something of the library's name that cannot be loaded.
    {"LibraryUnusable",
     [](const std::string& folder, std::map<std::string, std::string>& env) {
         env["LD_LIBRARY_PATH"] = folder;
         return TempFolder::write(folder + "/libfluidsynth.so.3", "not a library\n");
     }},
};

TEST_P(SynthUnusable, TheProgramStartsPlaysSilentlyAndEndsNormally)
{
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    std::map<std::string, std::string> env{{"JACK_DEFAULT_SERVER", uniqueJackName("absent")},
                                           // An audio device that always opens, so the load is tried.
                                           {"SDL_AUDIODRIVER", "dummy"}};
    if (!GetParam().prepare(piano.dir.path(), env))
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    piano.writeOptions(-1, false, true);
    ASSERT_TRUE(piano.start(env));
    ASSERT_TRUE(piano.waitForMainWindow());
    // The load has ended by now, either way; play on what is left.
    playIntoNothing(piano);
    sleepMs(300);
    ASSERT_TRUE(piano.program->running()) << piano.output();
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");
    EXPECT_NE(piano.options().find("midiDevice=-1\r\n"), std::string::npos) << piano.options();
}

INSTANTIATE_TEST_SUITE_P(ThreeWays, SynthUnusable, ::testing::ValuesIn(brokenSynths),
                         [](const auto& info) { return std::string(info.param.name); });

// ============================================================== unusual systems

// Where /dev/shm cannot be written (as in some chroots), libjack cannot make
// the folder of its metadata database, and the database library said so on
// the error stream at every start, twice.
TEST(UnusualSystem, AnUnwritableSharedMemoryFolderLeavesTheErrorStreamQuiet)
{
    // A user and mount namespace of the program's own, in which /dev/shm is
    // an empty read-only folder; the program runs in the same process.
    const std::vector<std::string> inNamespace{"unshare", "--user", "--map-root-user", "--mount"};
    ChildProcess probe;
    std::vector<std::string> probeArgv = inNamespace;
    probeArgv.push_back("true");
    if (!probe.start(probeArgv) || probe.waitExit(5000) != std::optional<int>(0))
        GTEST_SKIP() << "this system gives no private mount namespace (unshare --user --mount)";
    std::vector<std::string> launcher = inNamespace;
    launcher.insert(launcher.end(), {"sh", "-c", "mount -t tmpfs -o ro tmpfs /dev/shm && exec \"$0\""});

    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    piano.writeOptions(-1, false, true);
    ASSERT_TRUE(piano.start({{"SDL_AUDIODRIVER", "dummy"}}, "", std::nullopt, launcher));
    ASSERT_TRUE(piano.waitForMainWindow()) << piano.output();
    // The start tries JACK for the device list and for the input port.
    sleepMs(1000);
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");
}

} // namespace
