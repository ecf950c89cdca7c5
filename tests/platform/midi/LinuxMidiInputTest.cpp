// MIDI input on Linux, on a JACK server of the test's own: what other
// programs play into our port and from a chosen device arrives in order,
// each source says when it is gone, the device list shows other programs'
// outputs by their full names and never a port of ours, and a device or a
// server that is not there fails quietly.
#include "CapturedStderr.h"
#include "ChildProcess.h"
#include "JackServer.h"
#include "MidiSender.h"

#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* ownPort = "Kelvara Piano:MIDI in";

// "own 90 3c 50", "device gone"
std::string text(const plat::MidiInEvent& e)
{
    static const char* const names[] = {"own", "alsa", "device"};
    std::string out = names[static_cast<int>(e.source)];
    if (e.gone)
        return out + " gone";
    char hex[16];
    std::snprintf(hex, sizeof hex, " %02x %02x %02x", e.message & 0xFF, (e.message >> 8) & 0xFF,
                  (e.message >> 16) & 0xFF);
    return out + hex;
}

// Events as they are read, until count have come or timeoutMs has passed.
std::vector<std::string> readEvents(size_t count, int timeoutMs = 3000)
{
    std::vector<std::string> got;
    waitUntil(
        [&] {
            plat::MidiInEvent e;
            while (plat::midiInRead(e))
                got.push_back(text(e));
            return got.size() >= count;
        },
        timeoutMs, 5);
    return got;
}

// Whatever arrives within quietMs more.
std::vector<std::string> readRest(int quietMs = 200)
{
    sleepMs(quietMs);
    std::vector<std::string> got;
    plat::MidiInEvent e;
    while (plat::midiInRead(e))
        got.push_back(text(e));
    return got;
}

std::vector<std::string> inputNames()
{
    std::vector<std::string> names;
    const int32_t n = plat::midiInNumDevs();
    for (int32_t i = 0; i < n; ++i) {
        AnsiString name;
        names.push_back(plat::midiInDeviceName(i, name) ? name : "?");
    }
    return names;
}

int32_t indexOf(const std::vector<std::string>& names, const std::string& name)
{
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int32_t>(it - names.begin());
}

// A JACK server of the test's own, made the default, and every input of
// ours closed at the end.
class JackInput : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The backend lets go of an earlier test's server, which has ended,
        // before this test's clients (the server's readiness probe among
        // them) come and go: the JACK library does not survive the other
        // order.
        plat::midiOutNumDevs();
        server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->ready());
        setenv("JACK_DEFAULT_SERVER", server->name().c_str(), 1);
        // A server found missing is asked again only a second later.
        waitUntil([] { return plat::midiOutNumDevs() > 0; }, 2000, 50);
        readRest(0);
    }
    void TearDown() override
    {
        plat::midiInCloseAll();
        readRest(0);
    }

    JackServer& jack() { return *server; }

    std::unique_ptr<JackServer> server;
};

TEST_F(JackInput, WhatIsPlayedIntoOurPortArrivesInOrderAndACutConnectionSaysGone)
{
    plat::midiInOpenOwnPorts();
    MidiSender keys(jack().name(), "keys");
    ASSERT_TRUE(keys.ready());
    ASSERT_TRUE(keys.connectTo(ownPort)) << "no port " << ownPort;
    ASSERT_TRUE(keys.awaitCycles());

    keys.send(0x90, 60, 80);
    keys.send(0xB0, 64, 127);
    keys.send({0xF8});                         // clock: nothing the piano acts on
    keys.send({0xF0, 0x7E, 0x7F, 0x09, 0xF7}); // a system exclusive, too
    keys.send({0xC0, 40});
    keys.send(0xE0, 0x00, 0x60);
    keys.send(0x91, 64, 0);
    keys.send(0x80, 60, 64);
    keys.send({0x90, 65, 70, 0xF8, 65, 0}); // running status, a clock between
    const std::vector<std::string> expected{"own 90 3c 50", "own b0 40 7f", "own c0 28 00", "own e0 00 60",
                                            "own 91 40 00", "own 80 3c 40", "own 90 41 46", "own 90 41 00"};
    EXPECT_EQ(readEvents(expected.size()), expected);

    // A note held when the patchbay cuts the sender off: its message comes
    // first, then the word that the connection is gone.
    keys.send(0x90, 62, 100);
    ASSERT_TRUE(keys.awaitCycles());
    ASSERT_TRUE(keys.disconnectFrom(ownPort));
    const std::vector<std::string> cut{"own 90 3e 64", "own gone"};
    EXPECT_EQ(readEvents(cut.size()), cut);
    EXPECT_TRUE(readRest().empty());

    // Connected again, it plays again; a sender that vanishes is gone too.
    ASSERT_TRUE(keys.connectTo(ownPort));
    ASSERT_TRUE(keys.awaitCycles());
    keys.send(0x90, 67, 90);
    EXPECT_EQ(readEvents(1), std::vector<std::string>{"own 90 43 5a"});
    {
        MidiSender second(jack().name(), "second");
        ASSERT_TRUE(second.ready());
        ASSERT_TRUE(second.connectTo(ownPort));
        ASSERT_TRUE(second.awaitCycles());
        second.send(0x90, 69, 70);
        EXPECT_EQ(readEvents(1), std::vector<std::string>{"own 90 45 46"});
    }
    EXPECT_EQ(readEvents(1), std::vector<std::string>{"own gone"}) << "the second sender left";
}

// A burst within a few cycles of the server: every message, none twice, none
// swapped.
TEST_F(JackInput, ABurstArrivesWholeAndInOrder)
{
    plat::midiInOpenOwnPorts();
    MidiSender keys(jack().name(), "keys");
    ASSERT_TRUE(keys.ready() && keys.connectTo(ownPort));
    ASSERT_TRUE(keys.awaitCycles());
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        const uint8_t note = static_cast<uint8_t>(36 + i % 48);
        const uint8_t status = i % 2 ? 0x80 : 0x90;
        ASSERT_TRUE(keys.send(status, note, static_cast<uint8_t>(1 + i % 127)));
        char t[32];
        std::snprintf(t, sizeof t, "own %02x %02x %02x", status, note, 1 + i % 127);
        expected.push_back(t);
    }
    EXPECT_EQ(readEvents(expected.size()), expected);
}

TEST_F(JackInput, TheListShowsOtherProgramsOutputsByFullNameAndNeverOurs)
{
    plat::midiInOpenOwnPorts();
    MidiSender first(jack().name(), "first"), second(jack().name(), "second");
    ASSERT_TRUE(first.ready() && second.ready());
    // Our output port as well: ours on both sides.
    const std::vector<std::string> outputs = [] {
        std::vector<std::string> names;
        for (int32_t i = 0, n = plat::midiOutNumDevs(); i < n; ++i) {
            AnsiString name;
            names.push_back(plat::midiOutDeviceName(i, name) ? name : "?");
        }
        return names;
    }();
    const int32_t ownOut = indexOf(outputs, "Kelvara Piano (JACK port)");
    ASSERT_GE(ownOut, 0);
    plat::MidiHandle out = 0;
    ASSERT_EQ(plat::midiOutOpen(out, ownOut), 0u);

    const std::vector<std::string> names = inputNames();
    const int32_t at = indexOf(names, "first:out");
    ASSERT_GE(at, 0) << "other programs' outputs are listed by their full names";
    ASSERT_LT(at + 1, static_cast<int32_t>(names.size()));
    EXPECT_EQ(names[at + 1], "second:out");
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("Kelvara Piano", 0), std::string::npos) << name << " is ours";
    EXPECT_EQ(inputNames(), names) << "the order must not change between listings";

    // The other way round: our input ports are never offered as outputs.
    ASSERT_EQ(plat::midiInOpen(at), 0u);
    std::vector<std::string> outputsNow;
    for (int32_t i = 0, n = plat::midiOutNumDevs(); i < n; ++i) {
        AnsiString name;
        outputsNow.push_back(plat::midiOutDeviceName(i, name) ? name : "?");
    }
    EXPECT_EQ(outputsNow, outputs);
    plat::midiOutClose(out);
}

TEST_F(JackInput, TheChosenDevicePlaysAndIsGoneWhenClosedOrWhenItVanishes)
{
    auto keys = std::make_unique<MidiSender>(jack().name(), "keys");
    MidiSender other(jack().name(), "other");
    ASSERT_TRUE(keys->ready() && other.ready());
    std::vector<std::string> names = inputNames();
    int32_t device = indexOf(names, "keys:out");
    ASSERT_GE(device, 0);
    ASSERT_EQ(plat::midiInOpen(device), 0u);
    EXPECT_EQ(keys->connectionCount(), 1) << "we listen to the device, and to nothing else";
    EXPECT_EQ(other.connectionCount(), 0);
    ASSERT_TRUE(keys->awaitCycles());

    keys->send(0x90, 60, 80);
    other.send(0x90, 61, 80); // not chosen: never heard
    keys->send(0x80, 60, 0);
    EXPECT_EQ(readEvents(2), (std::vector<std::string>{"device 90 3c 50", "device 80 3c 00"}));

    // Another device chosen: the first one's last message, then its end.
    keys->send(0x90, 64, 99);
    ASSERT_TRUE(keys->awaitCycles());
    ASSERT_EQ(plat::midiInOpen(indexOf(inputNames(), "other:out")), 0u);
    ASSERT_TRUE(other.awaitCycles());
    EXPECT_EQ(readEvents(2), (std::vector<std::string>{"device 90 40 63", "device gone"}));
    keys->send(0x90, 65, 99);
    other.send(0x90, 66, 98);
    EXPECT_EQ(readEvents(1), std::vector<std::string>{"device 90 42 62"});
    EXPECT_TRUE(readRest().empty());

    // The chosen device's program goes away while a note is held.
    ASSERT_EQ(plat::midiInOpen(indexOf(inputNames(), "keys:out")), 0u);
    ASSERT_TRUE(keys->awaitCycles());
    readRest();
    keys->send(0x90, 67, 90);
    EXPECT_EQ(readEvents(1), std::vector<std::string>{"device 90 43 5a"});
    keys.reset();
    EXPECT_EQ(readEvents(1), std::vector<std::string>{"device gone"});
    EXPECT_EQ(indexOf(inputNames(), "keys:out"), -1);
}

TEST_F(JackInput, WhenTheServerGoesBothJackSourcesAreGone)
{
    plat::midiInOpenOwnPorts();
    MidiSender keys(jack().name(), "keys");
    ASSERT_TRUE(keys.ready() && keys.connectTo(ownPort));
    ASSERT_EQ(plat::midiInOpen(indexOf(inputNames(), "keys:out")), 0u);
    ASSERT_TRUE(keys.awaitCycles());
    keys.send(0x90, 60, 80);
    EXPECT_EQ(readEvents(2), (std::vector<std::string>{"own 90 3c 50", "device 90 3c 50"}));
    // Ended in order: killed outright, it left this process's JACK library
    // crashing in whichever of its two clients here (ours, the sender's)
    // closed second. A killed server is the output's test.
    ASSERT_TRUE(jack().end(SIGTERM));
    std::vector<std::string> got = readEvents(2);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"device gone", "own gone"}));
}

TEST_F(JackInput, ADeviceThatIsNotThereFailsToOpenWithoutAWord)
{
    auto keys = std::make_unique<MidiSender>(jack().name(), "keys");
    ASSERT_TRUE(keys->ready());
    const int32_t device = indexOf(inputNames(), "keys:out");
    ASSERT_GE(device, 0);
    keys.reset(); // listed, then gone before it is chosen
    sleepMs(100);
    CapturedStderr err;
    const uint32_t vanished = plat::midiInOpen(device);
    const uint32_t outOfRange = plat::midiInOpen(1000);
    const uint32_t negative = plat::midiInOpen(-1);
    const std::string printed = err.finish();
    EXPECT_NE(vanished, 0u);
    EXPECT_NE(outOfRange, 0u);
    EXPECT_NE(negative, 0u);
    EXPECT_EQ(printed, "");
    AnsiString name;
    EXPECT_FALSE(plat::midiInDeviceName(1000, name));
    // A failed open chooses nothing: a later program of that name is not heard.
    MidiSender again(jack().name(), "keys");
    ASSERT_TRUE(again.ready());
    again.send(0x90, 60, 80);
    EXPECT_TRUE(readRest().empty());
}

TEST(MidiInput, WithoutJackOrSequencerNothingIsListedOpenedOrPrinted)
{
    if (access("/dev/snd/seq", R_OK | W_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer: its ports would be listed";
    setenv("JACK_DEFAULT_SERVER", uniqueJackName("absent").c_str(), 1);
    CapturedStderr err;
    plat::midiInOpenOwnPorts();
    const int32_t count = plat::midiInNumDevs();
    const uint32_t opened = plat::midiInOpen(0);
    plat::MidiInEvent e;
    const bool anything = plat::midiInRead(e);
    plat::midiInCloseAll();
    const std::string printed = err.finish();
    EXPECT_EQ(count, 0);
    EXPECT_NE(opened, 0u);
    EXPECT_FALSE(anything);
    EXPECT_EQ(printed, "");
}

} // namespace
