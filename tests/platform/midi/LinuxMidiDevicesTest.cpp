// MIDI output on Linux: JACK inputs listed in a stable order and receiving
// exactly what is sent, a reset that ends exactly the sounding notes and lifts
// the pedal everywhere, silence and no words without a server, and the
// built-in synthesiser keeping channel state sent while its SoundFont loads.
#include "AudioAnalysis.h"
#include "CapturedStderr.h"
#include "ChildProcess.h"
#include "JackServer.h"
#include "MidiRecorder.h"
#include "MidiSender.h"
#include "support/TempFolder.h"

#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"
#include "platform/midi/JackClient.h"
#include "platform/midi/MidiSources.h"
#include "platform/synth/BuiltInSynth.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

bool sequencerPresent()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

std::vector<std::string> deviceNames()
{
    std::vector<std::string> names;
    int32_t n = plat::midiOutNumDevs();
    for (int32_t i = 0; i < n; ++i) {
        AnsiString name;
        names.push_back(plat::midiOutDeviceName(i, name) ? name : "?");
    }
    return names;
}

constexpr const char* ownJackPort = "Kelvara Piano (JACK port)";
constexpr const char* ownAlsaPort = "Kelvara Piano (ALSA port)";

// The device index of that name; -1 when it is not listed.
int32_t indexOf(const std::vector<std::string>& names, const std::string& name)
{
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int32_t>(it - names.begin());
}

// The device list once the JACK server has been reached (our own JACK port
// is listed then): a server found missing (by an earlier test in this
// process) is asked again only a second later.
std::vector<std::string> namesWithJack()
{
    std::vector<std::string> names;
    waitUntil(
        [&] {
            names = deviceNames();
            return indexOf(names, ownJackPort) >= 0;
        },
        2000, 50);
    return names;
}

// The backend lets go of the server of an earlier test in this process,
// which has ended, before this test's own JACK clients come and go (see
// AfterTheServerVanishes... for why the order matters).
void leaveEarlierServers()
{
    deviceNames();
}

uint32_t pack(uint32_t status, uint32_t data1, uint32_t data2)
{
    return status | data1 << 8 | data2 << 16;
}

TEST(LinuxMidiOutput, JackInputsAreListedInTheirOrderAndGetExactlyWhatIsSent)
{
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    MidiRecorder first(jack.name(), "first"), second(jack.name(), "second");
    ASSERT_TRUE(first.ready() && second.ready());

    std::vector<std::string> names = namesWithJack();
    const int32_t at = indexOf(names, "first:in"); // after whatever the ALSA sequencer lists
    ASSERT_GE(at, 0);
    ASSERT_GE(names.size(), static_cast<size_t>(at) + 3);
    EXPECT_EQ(names[at + 1], "second:in");
    EXPECT_EQ(names[at + 2], ownJackPort) << "our own ports come after the system's";
    EXPECT_EQ(deviceNames(), names) << "the order must not change between listings";

    plat::MidiHandle h = 0;
    ASSERT_EQ(plat::midiOutOpen(h, at + 1), 0u);
    plat::midiOutShortMsg(h, pack(0x90, 60, 100));
    plat::midiOutShortMsg(h, pack(0x91, 64, 80));
    plat::midiOutShortMsg(h, pack(0x90, 67, 90));
    plat::midiOutShortMsg(h, pack(0x90, 67, 0)); // ended: the reset leaves it alone
    plat::midiOutShortMsg(h, pack(0xB0, 64, 127));
    plat::midiOutShortMsg(h, pack(0xC0, 5, 0));
    ASSERT_EQ(plat::midiOutReset(h), 0u);
    ASSERT_EQ(plat::midiOutClose(h), 0u);
    EXPECT_NE(plat::midiOutShortMsg(h, pack(0x90, 60, 100)), 0u) << "a closed handle takes nothing";

    std::vector<std::string> expected{"90 3c 64", "91 40 50", "90 43 5a", "90 43 00",
                                      "b0 40 7f", "c0 05",    "80 3c 00", "81 40 00"};
    for (int ch = 0; ch < 16; ++ch) {
        char text[16];
        std::snprintf(text, sizeof text, "b%x 40 00", ch);
        expected.push_back(text);
    }
    // Closing lets queued messages out before the port goes (the limit only
    // matters on a slow machine or under a sanitizer).
    second.waitForCount(expected.size(), 10000);
    second.waitQuiet(100, 1000);
    EXPECT_EQ(second.messages(), expected);
    EXPECT_TRUE(first.messages().empty());
}

TEST(LinuxMidiOutput, WithoutJackTheListIsEmptyAndNothingIsPrinted)
{
    if (sequencerPresent())
        GTEST_SKIP() << "this machine has an ALSA sequencer: its ports would be listed";
    setenv("JACK_DEFAULT_SERVER", uniqueJackName("absent").c_str(), 1);
    CapturedStderr err;
    int32_t count = plat::midiOutNumDevs();
    plat::MidiHandle h = 0;
    uint32_t opened = plat::midiOutOpen(h, 0);
    std::string printed = err.finish();
    EXPECT_EQ(count, 0);
    EXPECT_NE(opened, 0u);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(printed, "");
}

// Connects an output port of ours (found by its client's name) to input, as
// a patchbay program would.
bool patch(const std::string& server, const std::string& input)
{
    jack_status_t status;
    jack_client_t* c = jack_client_open("patchbay", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &status, server.c_str());
    if (!c)
        return false;
    bool done = false;
    if (const char** ports = jack_get_ports(c, "^Kelvara Piano", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
        done = ports[0] && jack_connect(c, ports[0], input.c_str()) == 0;
        jack_free(ports);
    }
    jack_client_close(c);
    return done;
}

TEST(LinuxMidiOutput, WhatIsPlayedWhileTheConnectionIsLostNeverSoundsLater)
{
    leaveEarlierServers();
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    MidiRecorder first(jack.name(), "first");
    ASSERT_TRUE(first.ready());
    const int32_t device = indexOf(namesWithJack(), "first:in");
    ASSERT_GE(device, 0);
    plat::MidiHandle h = 0;
    ASSERT_EQ(plat::midiOutOpen(h, device), 0u);
    plat::midiOutShortMsg(h, pack(0x90, 60, 100));
    ASSERT_TRUE(first.waitForCount(1, 3000));

    ASSERT_TRUE(first.unregisterPort());
    for (uint32_t note = 61; note < 71; ++note) {
        plat::midiOutShortMsg(h, pack(0x90, note, 100));
        plat::midiOutShortMsg(h, pack(0x90, note, 0));
    }
    sleepMs(150); // several periods of the server pass

    // Connected again from outside: only what is played from now on arrives.
    MidiRecorder second(jack.name(), "second");
    ASSERT_TRUE(second.ready());
    ASSERT_TRUE(patch(jack.name(), second.portName()));
    sleepMs(150);
    plat::midiOutShortMsg(h, pack(0x90, 72, 100));
    second.waitForCount(1, 3000);
    second.waitQuiet(150, 1000);
    EXPECT_EQ(second.messages(), std::vector<std::string>{"90 48 64"});
    plat::midiOutClose(h);
}

// The JACK library keeps tables of its own, per process, indexed by the
// number a server gives each client: a client of a server that went away,
// closed after a client of the new server came and went, crashes it (this
// test's own clients play that part). The backend closes its clients of a
// vanished server before it opens another.
TEST(LinuxMidiOutput, AfterTheServerVanishesADeviceOnItsSuccessorOpensAndPlays)
{
    leaveEarlierServers();
    auto jack = std::make_unique<JackServer>();
    ASSERT_TRUE(jack->ready());
    const std::string name = jack->name();
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    auto first = std::make_unique<MidiRecorder>(name, "synth");
    ASSERT_TRUE(first->ready());
    const std::vector<std::string> names = namesWithJack();
    const size_t listed = names.size();
    const int32_t device = indexOf(names, "synth:in");
    ASSERT_GE(device, 0);
    plat::MidiHandle old = 0;
    ASSERT_EQ(plat::midiOutOpen(old, device), 0u);
    plat::midiOutShortMsg(old, pack(0x90, 60, 100));
    ASSERT_TRUE(first->waitForCount(1, 3000));

    ASSERT_TRUE(jack->end(SIGKILL));
    sleepMs(200); // the library's own thread notices
    // This test's client of the vanished server goes first: the library
    // does not survive every order of closing them.
    first.reset();
    plat::midiOutShortMsg(old, pack(0x90, 60, 0)); // into nothing
    const double listedAlone = nowMs();
    EXPECT_EQ(deviceNames().size(), listed - 2) << "the vanished server's ports are still listed";

    // Its readiness probe is a client of this process that opens and closes.
    jack = std::make_unique<JackServer>(name);
    ASSERT_TRUE(jack->ready());
    MidiRecorder second(name, "synth");
    ASSERT_TRUE(second.ready());
    // A missing server is asked again only a second later.
    sleepMs(std::max(0, 1100 - static_cast<int>(nowMs() - listedAlone)));
    ASSERT_EQ(deviceNames().size(), listed);
    // In the port's order: the old device is reset and closed, then the new
    // one opened.
    EXPECT_EQ(plat::midiOutReset(old), 0u);
    EXPECT_EQ(plat::midiOutClose(old), 0u);
    plat::MidiHandle next = 0;
    ASSERT_EQ(plat::midiOutOpen(next, device), 0u);
    plat::midiOutShortMsg(next, pack(0x90, 62, 100));
    EXPECT_TRUE(second.waitForCount(1, 3000));
    EXPECT_EQ(plat::midiOutClose(next), 0u);
    EXPECT_EQ(second.messages().front(), "90 3e 64");
}

// ============================================================== our own ports

// Our JACK port is a source others connect to: nothing of ours connects it,
// what is played while nobody listens goes nowhere, and a listener that
// connects gets exactly what is played from then on.
TEST(LinuxMidiOutput, OurOwnJackPortSendsToWhoeverConnectsAndNothingBefore)
{
    leaveEarlierServers();
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    MidiRecorder listener(jack.name(), "listener");
    ASSERT_TRUE(listener.ready());
    const std::vector<std::string> names = namesWithJack();
    const int32_t own = indexOf(names, ownJackPort);
    ASSERT_GE(own, 0);
    EXPECT_EQ(own, indexOf(names, "listener:in") + 1);
    EXPECT_EQ(plat::midi::listedDevices().at(own).source, "own JACK port");

    plat::MidiHandle h = 0;
    ASSERT_EQ(plat::midiOutOpen(h, own), 0u);
    plat::midiOutShortMsg(h, pack(0xC0, 40, 0));
    plat::midiOutShortMsg(h, pack(0x90, 60, 100));
    plat::midiOutShortMsg(h, pack(0x90, 60, 0));
    sleepMs(150); // several periods: nobody listens
    EXPECT_TRUE(listener.messages().empty()) << "we connected our port ourselves";

    ASSERT_TRUE(patch(jack.name(), listener.portName()));
    sleepMs(150);
    plat::midiOutShortMsg(h, pack(0x90, 64, 90));
    plat::midiOutShortMsg(h, pack(0x90, 64, 0));
    plat::midiOutShortMsg(h, pack(0x90, 67, 80));
    ASSERT_EQ(plat::midiOutReset(h), 0u);
    ASSERT_EQ(plat::midiOutClose(h), 0u);
    std::vector<std::string> expected{"90 40 5a", "90 40 00", "90 43 50", "80 43 00"};
    for (int ch = 0; ch < 16; ++ch) {
        char text[16];
        std::snprintf(text, sizeof text, "b%x 40 00", ch);
        expected.push_back(text);
    }
    listener.waitForCount(expected.size(), 3000);
    listener.waitQuiet(100, 1000);
    EXPECT_EQ(listener.messages(), expected);
}

// The JACK library walks our client's list of ports on its notification
// thread, without a lock, whenever another program changes the connections:
// a port unregistered at that moment crashed the program. Choosing outputs
// and input devices to and fro while another program patches must not crash;
// each closing cuts the port's connections, and the port, kept, plays again.
TEST(LinuxMidiOutput, SwitchingDevicesWhileAnotherProgramPatchesKeepsOurPortsAndCutsTheirConnections)
{
    leaveEarlierServers();
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    MidiSender keys(jack.name(), "keys");
    MidiRecorder listener(jack.name(), "listener");
    ASSERT_TRUE(keys.ready() && listener.ready());
    const int32_t own = indexOf(namesWithJack(), ownJackPort);
    ASSERT_GE(own, 0);
    int32_t keysIn = -1;
    for (int32_t i = 0, n = plat::midiInNumDevs(); i < n; ++i) {
        AnsiString name;
        if (plat::midiInDeviceName(i, name) && name == "keys:out")
            keysIn = i;
    }
    ASSERT_GE(keysIn, 0);

    std::atomic<bool> stop{false};
    std::thread patchbay([&] {
        jack_client_t* c = listener.client();
        const std::string in = listener.portName();
        while (!stop)
            for (const std::string& out : {keys.portName(), std::string("Kelvara Piano:MIDI out")}) {
                jack_connect(c, out.c_str(), in.c_str());
                jack_disconnect(c, out.c_str(), in.c_str());
            }
    });
    int failed = 0;
    for (const double until = nowMs() + 2000; nowMs() < until;) {
        plat::MidiHandle h = 0;
        failed += plat::midiOutOpen(h, own) != 0;
        failed += plat::midiInOpen(keysIn) != 0;
        plat::midiOutClose(h);
        plat::midiInClose();
    }
    stop = true;
    patchbay.join();
    EXPECT_EQ(failed, 0);
    plat::midiInCloseAll();
    // A client sees a changed graph from the next cycle on.
    ASSERT_TRUE(keys.awaitCycles());
    EXPECT_EQ(keys.connectionCount(), 0) << "our device port kept a connection";
    jack_port_t* out = jack_port_by_name(listener.client(), "Kelvara Piano:MIDI out");
    ASSERT_NE(out, nullptr) << "the port went with the closing";
    EXPECT_EQ(jack_port_connected(out), 0) << "closed, the port kept a connection";

    plat::MidiHandle h = 0;
    ASSERT_EQ(plat::midiOutOpen(h, own), 0u);
    ASSERT_TRUE(patch(jack.name(), listener.portName()));
    ASSERT_TRUE(keys.awaitCycles());
    plat::midiOutShortMsg(h, pack(0x90, 60, 100));
    EXPECT_TRUE(listener.waitForCount(1, 3000));
    EXPECT_EQ(listener.messages(), std::vector<std::string>{"90 3c 64"}) << "nothing old, nothing lost";
    plat::midiOutClose(h);
}

// What a closing frees must outlive the cycle that is using it, however long
// that cycle takes on a slow machine: detaching waits for it, with no limit
// after which it would free what the cycle still reads.
TEST(LinuxMidiOutput, DetachingWaitsForTheCycleInProgressHoweverLongItTakes)
{
    leaveEarlierServers();
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    ASSERT_GE(indexOf(namesWithJack(), ownJackPort), 0);

    struct SlowCycle final : JackCycleUser {
        std::atomic<bool> entered{false}, release{false};
        void process(jack_nframes_t) override
        {
            entered = true;
            while (!release)
                sched_yield();
        }
    } slow;
    ASSERT_TRUE(jackclient::attach(&slow));
    ASSERT_TRUE(waitUntil([&] { return slow.entered.load(); }, 3000, 5));
    std::atomic<bool> detached{false};
    std::thread closing([&] {
        jackclient::detach(&slow);
        detached = true;
    });
    sleepMs(800);
    const bool early = detached;
    slow.release = true;
    closing.join();
    EXPECT_FALSE(early) << "detach returned while the cycle was still inside";
}

// No ALSA sequencer here: a file in its place makes the table list what it
// lists where the sequencer exists. The system's ALSA ports cannot be read
// from it, and our own ALSA port, listed last, fails to open without a word.
TEST(LinuxMidiOutput, OurOwnAlsaPortIsListedLastWhereTheSequencerExistsAndFailsQuietlyWithoutOne)
{
    if (sequencerPresent())
        GTEST_SKIP() << "this machine has an ALSA sequencer: the real one is checked by the program";
    leaveEarlierServers();
    setenv("JACK_DEFAULT_SERVER", uniqueJackName("absent").c_str(), 1);
    EXPECT_EQ(indexOf(deviceNames(), ownAlsaPort), -1) << "listed without a sequencer";

    TempFolder dir("sequencer");
    const std::string fake = dir.file("seq");
    ASSERT_TRUE(TempFolder::write(fake, ""));
    plat::midi::setSequencerDevice(fake);
    CapturedStderr err;
    const std::vector<plat::midi::Device> devices = plat::midi::listedDevices();
    const int32_t count = plat::midiOutNumDevs();
    plat::MidiHandle h = 0;
    const uint32_t opened = plat::midiOutOpen(h, count - 1);
    std::string printed = err.finish();
    plat::midi::setSequencerDevice("/dev/snd/seq");

    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].source, "own ALSA port");
    EXPECT_EQ(devices[0].name, ownAlsaPort);
    EXPECT_EQ(count, 1);
    EXPECT_NE(opened, 0u);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(printed, "");
}

constexpr const char* soundFont = "/usr/share/sounds/sf2/default-GM.sf2";

TEST(BuiltInSynth, AVolumeSentWhileTheSoundFontLoadsStillHoldsAfterwards)
{
    if (access(soundFont, R_OK) != 0)
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    TempFolder dir("synth");
    const std::string audio = dir.file("audio.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    {
        BuiltInSynth synth;
        // Sent at once: the load has barely begun.
        EXPECT_EQ(synth.stage(), BuiltInSynth::Stage::Loading);
        synth.send(pack(0xB0, 7, 0));
        synth.send(pack(0x90, 60, 100));
        synth.waitUntilLoaded();
        ASSERT_EQ(synth.stage(), BuiltInSynth::Stage::Ready);
        sleepMs(400); // the muted middle C would sound here
        synth.send(pack(0x90, 60, 0));
        synth.send(pack(0xB0, 7, 127));
        synth.send(pack(0x90, 69, 100)); // A 440
        sleepMs(500);
    }
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
    std::vector<float> left = leftChannel(TempFolder::read(audio));
    constexpr int rate = 48000;
    long onset = firstSoundFrame(left, 0, 1e-4f);
    ASSERT_GE(onset, 0) << "nothing sounded at all";
    // The first sound is the A: the middle C played at volume 0 stayed silent.
    double hz = fundamentalHz(left, onset + rate / 20, rate / 5, rate, 100, 1000);
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.02);
}

// A channel's first note, with nothing chosen for it before: the General
// MIDI default sounds (the piano; the drum kit on channel 10), whether the
// note comes while the SoundFont loads or after.
struct FirstNote {
    const char* name;
    int channel;
    int note;
    bool whileLoading;
    double hz; // 0: a drum, no pitch to check
};

void PrintTo(const FirstNote& c, std::ostream* out)
{
    *out << c.name;
}

class ChannelFirstNote : public ::testing::TestWithParam<FirstNote> {};

TEST_P(ChannelFirstNote, SoundsTheDefaultInstrument)
{
    if (access(soundFont, R_OK) != 0)
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    const FirstNote c = GetParam();
    constexpr int rate = 48000;
    TempFolder dir("channel");
    const std::string audio = dir.file("audio.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    {
        BuiltInSynth synth;
        if (!c.whileLoading)
            synth.waitUntilLoaded();
        synth.send(pack(0x90 | c.channel, c.note, 100));
        synth.waitUntilLoaded();
        ASSERT_EQ(synth.stage(), BuiltInSynth::Stage::Ready);
        // The instrument's samples load off the audio thread when the
        // channel first plays, which a busy machine may take seconds over:
        // waited for in the sound itself, with enough after the onset for
        // the pitch.
        waitUntil(
            [&] {
                const std::vector<float> sofar = leftChannel(TempFolder::read(audio));
                const long on = firstSoundFrame(sofar, 0, 1e-3f);
                return on >= 0 && static_cast<long>(sofar.size()) >= on + rate * 3 / 10;
            },
            10000, 50);
    }
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
    std::vector<float> left = leftChannel(TempFolder::read(audio));
    long onset = firstSoundFrame(left, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "the channel's first note was silent";
    if (c.hz > 0) {
        EXPECT_NEAR(fundamentalHz(left, onset + rate / 20, rate / 5, rate, 40, 2000), c.hz, c.hz * 0.02);
    }
}

const FirstNote firstNotes[] = {
    {"Channel1MiddleC", 0, 60, false, 261.63},
    {"Channel4A440", 3, 69, false, 440.0},
    {"Channel16WhileLoading", 15, 69, true, 440.0},
    {"DrumChannelSnare", 9, 38, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Channels, ChannelFirstNote, ::testing::ValuesIn(firstNotes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuiltInSynth, WithoutAnAudioDeviceItStaysSilentAndSaysNothing)
{
    setenv("SDL_AUDIODRIVER", "none", 1);
    CapturedStderr err;
    {
        BuiltInSynth synth;
        synth.send(pack(0xC0, 40, 0));
        synth.waitUntilLoaded();
        EXPECT_EQ(synth.stage(), BuiltInSynth::Stage::Silent);
        synth.send(pack(0x90, 60, 100)); // taken and dropped
    }
    std::string printed = err.finish();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(printed, "");
}

// ============================================================== SoundFonts

// The first bytes of the system's SoundFont, or all of it but the last ones.
std::string partOfSoundFont(const std::string& path, long keep)
{
    std::error_code ec;
    const auto size = static_cast<long>(std::filesystem::file_size(soundFont, ec));
    if (ec)
        return "";
    const long length = keep >= 0 ? keep : size + keep;
    std::ifstream in(soundFont, std::ios::binary);
    std::string data(static_cast<size_t>(length), '\0');
    if (!in.read(data.data(), length))
        return "";
    return TempFolder::write(path, data) ? path : "";
}

struct SoundFontCase {
    const char* name;
    // Makes the file in the folder and gives its path; empty when this
    // machine lacks what the case needs.
    std::function<std::string(const std::string& folder)> make;
    BuiltInSynth::Stage expected;
};

void PrintTo(const SoundFontCase& c, std::ostream* out)
{
    *out << c.name;
}

const SoundFontCase soundFontCases[] = {
    {"Missing", [](const std::string& folder) { return folder + "/none.sf2"; }, BuiltInSynth::Stage::Silent},
    {"Folder", [](const std::string& folder) { return folder; }, BuiltInSynth::Stage::Silent},
    {"Empty",
     [](const std::string& folder) {
         return TempFolder::write(folder + "/empty.sf2", "") ? folder + "/empty.sf2" : "";
     },
     BuiltInSynth::Stage::Silent},
    {"Garbage",
     [](const std::string& folder) {
         std::string bytes(1 << 16, '\0');
         uint32_t x = 12345;
         for (char& c : bytes) {
             x = x * 1103515245u + 12345u;
             c = static_cast<char>(x >> 24);
         }
         return TempFolder::write(folder + "/garbage.sf2", bytes) ? folder + "/garbage.sf2" : "";
     },
     BuiltInSynth::Stage::Silent},
    // Nothing ever writes to it: opening it for reading would wait for ever.
    {"Pipe",
     [](const std::string& folder) {
         std::string path = folder + "/pipe.sf2";
         return mkfifo(path.c_str(), 0600) == 0 ? path : "";
     },
     BuiltInSynth::Stage::Silent},
    {"SamplesCutShort", [](const std::string& folder) { return partOfSoundFont(folder + "/short.sf2", 1 << 20); },
     BuiltInSynth::Stage::Silent},
    {"PresetsCutShort", [](const std::string& folder) { return partOfSoundFont(folder + "/cut.sf2", -1000); },
     BuiltInSynth::Stage::Silent},
    {"Whole", [](const std::string&) { return access(soundFont, R_OK) == 0 ? std::string(soundFont) : ""; },
     BuiltInSynth::Stage::Ready},
};

class ChosenSoundFont : public ::testing::TestWithParam<SoundFontCase> {};

TEST_P(ChosenSoundFont, LoadsOrLeavesTheSynthesiserSilentWithoutAWord)
{
    TempFolder dir("soundfont");
    const std::string path = GetParam().make(dir.path());
    if (path.empty())
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    // The named file alone: the system's SoundFont is installed, and must
    // not stand in for a damaged one.
    setenv("KELVARA_SOUNDFONT", path.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CapturedStderr err;
    BuiltInSynth::Stage stage = BuiltInSynth::Stage::Loading;
    {
        BuiltInSynth synth;
        synth.send(pack(0xC0, 0, 0));
        EXPECT_TRUE(waitUntil([&] { return (stage = synth.stage()) != BuiltInSynth::Stage::Loading; }, 10000, 10))
            << "the load never ended";
        synth.send(pack(0x90, 60, 100));
        synth.send(pack(0x90, 60, 0));
    }
    std::string printed = err.finish();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("KELVARA_SOUNDFONT");
    EXPECT_EQ(stage, GetParam().expected);
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(Files, ChosenSoundFont, ::testing::ValuesIn(soundFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
