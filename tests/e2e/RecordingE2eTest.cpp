// "Save what I played" in the real program: a session played with the
// computer keys, the mouse, the sustain pedal, a program change and a
// transposition from the panel, and notes with their own velocities from a
// MIDI keyboard, then F9. The file in the music folder that user-dirs.dirs
// names is read back with an independent reader (mido, strict) and compared
// with what a JACK sink received in the same run, message by message.
#include "JackServer.h"
#include "MidiRecorder.h"
#include "MidiSender.h"
#include "PianoSession.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* ownInput = "Kelvara Piano:MIDI in";
// Client-area places of the main window.
constexpr int plusButtonX = 785, transposeButtonY = 110;
constexpr int whiteKeyX = 300, whiteKeyY = 260;
// Short cycles, as the latency bench uses: the sink knows a message's time
// to a cycle.
constexpr int cycleFrames = 64;

struct Timed {
    double ms;
    std::string bytes; // "90 3c 64"
};

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, s.empty() ? "%02x" : " %02x", b);
        s += h;
    }
    return s;
}

bool isNoteOn(const std::string& m)
{
    return m.rfind("9", 0) == 0 && m.size() == 8 && m.substr(6) != "00";
}

bool isNoteOff(const std::string& m)
{
    return m.rfind("8", 0) == 0 || (m.rfind("9", 0) == 0 && m.substr(6) == "00");
}

// The reader's lines "tick hex", or the reason it refused the file.
bool readTake(const std::string& file, std::vector<Timed>& out, std::string& error)
{
    const std::string command = "/usr/bin/python3 '" KELVARA_READ_TAKE "' '" + file + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return false;
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        text += buf;
    if (pclose(p) != 0) {
        error = text;
        return false;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        // 960 ticks a quarter at 120 BPM: 1.92 a millisecond.
        out.push_back({std::stod(line.substr(0, space)) / 1.92, line.substr(space + 1)});
    }
    return true;
}

} // namespace

TEST(RecordingE2eTest, ASavedSessionHoldsWhatTheSinkReceivedToTheMillisecond)
{
    JackServer jack(uniqueJackName("take"), cycleFrames);
    ASSERT_TRUE(jack.ready()) << "jackd did not come up";
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    MidiRecorder sink(jack.name(), "sink");
    ASSERT_TRUE(sink.ready());
    TempFolder::write(piano.programFolder + "/options.cfg",
                      "<Kelvara Options>\r\nmidiDevice=" + std::to_string(alsaPortsAhead()) +
                          "\r\nmidiDeviceName=sink:in\r\nshowKeyAssignment=false\r\nwhiteModel=true\r\n"
                          "</Kelvara Options>\r\n");
    fs::create_directories(piano.home + "/.config");
    TempFolder::write(piano.home + "/.config/user-dirs.dirs", "# the desktop's own\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    ASSERT_TRUE(piano.start({{"SDL_AUDIODRIVER", "none"}, {"JACK_DEFAULT_SERVER", jack.name()}}) &&
                piano.waitForMainWindow());
    MidiSender keys(jack.name(), "keys");
    ASSERT_TRUE(keys.ready());
    ASSERT_TRUE(keys.connectTo(ownInput, 5000));
    ASSERT_TRUE(keys.awaitCycles());
    sink.waitQuiet(300, 3000);
    sink.drain(); // the device's program and volume at start

    piano.x.key(XK_r, true);
    sleepMs(120);
    piano.x.key(XK_r, false);
    sleepMs(80);
    piano.clickAt(whiteKeyX, whiteKeyY);
    sleepMs(80);
    piano.x.key(XK_space, true);
    piano.x.key(XK_t, true);
    sleepMs(150);
    piano.x.key(XK_t, false);
    sleepMs(60);
    piano.x.key(XK_space, false);
    keys.send({0xC0, 40}); // a violin
    sleepMs(100);
    piano.clickAt(plusButtonX, transposeButtonY);
    sleepMs(100);
    piano.x.key(XK_r, true);
    sleepMs(90);
    piano.x.key(XK_r, false);
    keys.send(0x90, 64, 80);
    sleepMs(70);
    keys.send(0x90, 67, 30);
    sleepMs(40);
    keys.send(0x80, 64, 0);
    sleepMs(110);
    keys.send(0x90, 67, 0);
    sleepMs(100);
    piano.x.tap(XK_F9);

    const fs::path folder = piano.home + "/Tunes/Kelvara Piano";
    std::string saved;
    waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder, ec))
                saved = e.path().string();
            return !saved.empty();
        },
        5000, 50);
    ASSERT_FALSE(saved.empty()) << "no file in " << folder << "\n" << piano.output();
    EXPECT_EQ(fs::path(saved).extension(), ".mid");

    std::vector<Timed> got;
    MidiEvent e;
    while (sink.next(e, jack_get_time() + 300000))
        got.push_back({static_cast<double>(e.callbackUs) / 1000.0, hex(e.bytes)});
    std::vector<Timed> file;
    std::string error;
    ASSERT_TRUE(readTake(saved, file, error)) << error;

    // The take opens with its state at tick 0, then its first note.
    const auto firstNote = [](std::vector<Timed>& v) {
        return std::find_if(v.begin(), v.end(), [](const Timed& t) { return isNoteOn(t.bytes); });
    };
    ASSERT_NE(firstNote(file), file.end());
    ASSERT_NE(firstNote(got), got.end());
    const std::vector<Timed> opening(file.begin(), firstNote(file));
    std::vector<std::string> openingBytes;
    for (const Timed& t : opening) {
        EXPECT_EQ(t.ms, 0.0) << t.bytes;
        openingBytes.push_back(t.bytes);
    }
    EXPECT_EQ(openingBytes, (std::vector<std::string>{"c0 00", "b0 07 5f", "b0 40 00"}));
    const std::vector<Timed> played(firstNote(file), file.end());
    const std::vector<Timed> heard(firstNote(got), got.end());
    std::vector<std::string> playedBytes, heardBytes;
    for (const Timed& t : played)
        playedBytes.push_back(t.bytes);
    for (const Timed& t : heard)
        heardBytes.push_back(t.bytes);
    ASSERT_EQ(playedBytes, heardBytes) << sink.xruns() << " xruns";

    // Keys, mouse, pedal, program, transpose and the keyboard's touch all in.
    const std::vector<std::string> expected{"90 3c 64", "b0 40 7f", "90 3e 64", "b0 40 00",
                                            "c0 28",    "90 3d 64", "90 41 50", "90 44 1e"};
    for (const std::string& m : expected)
        EXPECT_NE(std::find(playedBytes.begin(), playedBytes.end(), m), playedBytes.end())
            << m << " is not in " << ::testing::PrintToString(playedBytes);
    int sounding[128] = {};
    for (const std::string& m : playedBytes) {
        const int pitch = std::stoi(m.substr(3, 2), nullptr, 16);
        if (isNoteOn(m)) {
            ++sounding[pitch];
        } else if (isNoteOff(m)) {
            EXPECT_EQ(--sounding[pitch], 0) << "a note-off without its note-on: " << m;
        }
    }
    for (int pitch = 0; pitch < 128; ++pitch)
        EXPECT_EQ(sounding[pitch], 0) << "note " << pitch << " has no note-off";

    // One offset between the two clocks puts every message within 1 ms of
    // the time the sink had it, beyond the sink's own resolution: a message
    // goes out at the start of the next cycle. The sink's times are readings
    // of the system clock in its callback: the dummy driver's frame clock
    // falls behind it on a busy machine.
    const double cycleMs = 1000.0 * cycleFrames / 48000;
    double low = 1e9, high = -1e9;
    std::string table;
    for (size_t i = 0; i < played.size(); ++i) {
        const double d = (heard[i].ms - heard[0].ms) - (played[i].ms - played[0].ms);
        low = std::min(low, d);
        high = std::max(high, d);
        char row[96];
        std::snprintf(row, sizeof row, "%s: file %.2f ms, sink %.2f ms\n", played[i].bytes.c_str(),
                      played[i].ms - played[0].ms, heard[i].ms - heard[0].ms);
        table += row;
    }
    EXPECT_LE(high - low, 2.0 + cycleMs) << table;
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
}
