// MIDI output on Linux: JACK inputs listed in a stable order and receiving
// exactly what is sent, a reset that ends exactly the sounding notes and lifts
// the pedal everywhere, silence and no words without a server, and the
// built-in synthesiser keeping channel state sent while its SoundFont loads.
#include "AudioAnalysis.h"
#include "ChildProcess.h"
#include "JackServer.h"
#include "MidiRecorder.h"
#include "TempFolder.h"

#include "platform/MidiDevices.h"
#include "platform/sdl/BuiltInSynth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Everything written to the error stream while it lives.
class CapturedStderr {
  public:
    CapturedStderr()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        if (pipe(fds_) == 0)
            dup2(fds_[1], 2);
    }
    std::string finish()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        close(fds_[1]);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds_[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        close(fds_[0]);
        return out;
    }

  private:
    int saved_ = -1;
    int fds_[2] = {-1, -1};
};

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

uint32_t pack(uint32_t status, uint32_t data1, uint32_t data2)
{
    return status | data1 << 8 | data2 << 16;
}

TEST(SdlMidi, JackInputsAreListedInTheirOrderAndGetExactlyWhatIsSent)
{
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    MidiRecorder first(jack.name(), "first"), second(jack.name(), "second");
    ASSERT_TRUE(first.ready() && second.ready());

    std::vector<std::string> names = deviceNames();
    ASSERT_GE(names.size(), 2u);
    size_t at = names.size() - 2; // after whatever the ALSA sequencer lists
    EXPECT_EQ(names[at], "first:in");
    EXPECT_EQ(names[at + 1], "second:in");
    EXPECT_EQ(deviceNames(), names) << "the order must not change between listings";

    plat::MidiHandle h = 0;
    ASSERT_EQ(plat::midiOutOpen(h, static_cast<int32_t>(at + 1)), 0u);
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
    // Closing lets queued messages out before the port goes.
    second.waitForCount(expected.size(), 3000);
    second.waitQuiet(100, 1000);
    EXPECT_EQ(second.messages(), expected);
    EXPECT_TRUE(first.messages().empty());
}

TEST(SdlMidi, WithoutJackTheListIsEmptyAndNothingIsPrinted)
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
    std::vector<float> left = leftChannel(readFile(audio));
    constexpr int rate = 48000;
    long onset = firstSoundFrame(left, 0, 1e-4f);
    ASSERT_GE(onset, 0) << "nothing sounded at all";
    // The first sound is the A: the middle C played at volume 0 stayed silent.
    double hz = fundamentalHz(left, onset + rate / 20, rate / 5, rate, 100, 1000);
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.02);
}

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

} // namespace
