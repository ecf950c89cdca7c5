// The real program on a desktop of the test's own: keys and mouse through
// XTest, MIDI captured by a JACK client, sound by SDL's disk audio driver,
// pixels read back from the display.
//
// Contents
//   MIDI        keys, mouse and both menus against a JACK recorder
//   sound       the built-in synthesiser's pitch and how soon it sounds
//   pixels      the window after start-up against the headless picture
//   no devices  running without JACK, sequencer, audio or display; Alt+F4
#include "AudioAnalysis.h"
#include "DiskAudioTap.h"
#include "JackServer.h"
#include "MidiRecorder.h"
#include "PianoSession.h"

#include <RtMidi.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Client-area geometry of the main window that the tests aim at.
constexpr int keyboardX = 38, keyboardY = 141;
constexpr int whitePitch = 21;    // white keys are 20 wide, one pixel apart
constexpr int whiteKeyLowY = 110; // below the black keys
constexpr int pianoLabelX = 28, outputLabelX = 72, labelY = 29;
constexpr int menuTop = 39; // label top 18 + 21
constexpr int pianoMenuLeft = 15, outputMenuLeft = 55;
constexpr int menuRow = 20;

int whiteKeyX(int whiteIndex)
{
    return keyboardX + 1 + whitePitch * whiteIndex + 10;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Every message, where a failure's own print stops after 32.
std::string joined(const std::vector<std::string>& messages)
{
    std::string all;
    for (const std::string& m : messages)
        all += (all.empty() ? "" : ", ") + m;
    return all;
}

// Dark pixels in the check-mark box of a menu row.
int checkMarkPixels(const ScreenPicture& menu, int row)
{
    int dark = 0;
    for (int y = row * menuRow + 6; y <= row * menuRow + 13; ++y)
        for (int x = 5; x <= 13; ++x) {
            uint32_t c = menu.at(x, y);
            if (((c >> 16) & 0xFF) < 96 && ((c >> 8) & 0xFF) < 96 && (c & 0xFF) < 96)
                ++dark;
        }
    return dark;
}

// ============================================================== MIDI

class PianoOnJack : public ::testing::Test {
  protected:
    JackServer jack;
    PianoSession piano;
    std::unique_ptr<MidiRecorder> recorder;

    void SetUp() override
    {
        ASSERT_TRUE(jack.ready()) << "jackd did not come up";
        ASSERT_TRUE(piano.ready()) << "no display or program copy";
        recorder = std::make_unique<MidiRecorder>(jack.name(), "recorder");
        ASSERT_TRUE(recorder->ready());
    }

    // Does something, then waits for the messages it should cause (the time
    // is only a limit: a loaded machine may take seconds to pass a key on).
    void expect(std::vector<std::string>& expected, const std::vector<std::string>& more)
    {
        append(expected, more);
        recorder->waitForCount(expected.size(), 10000);
    }
};

TEST_F(PianoOnJack, KeysMouseAndMenusSendExactlyTheExpectedMessages)
{
    int device = alsaPortsAhead();
    piano.writeOptions(device, false, true);
    ASSERT_TRUE(piano.start({{"JACK_DEFAULT_SERVER", jack.name()}, {"SDL_AUDIODRIVER", "none"}}));
    ASSERT_TRUE(piano.waitForMainWindow());
    ASSERT_TRUE(recorder->waitForLast("b0 07 5f", 20000)) << "the start-up's volume did not arrive";

    // Start-up: the device is reset, then program 0 and volume 95 come last.
    std::vector<std::string> startup = recorder->messages();
    ASSERT_GE(startup.size(), 18u);
    std::vector<std::string> reset = pedalUpOnEveryChannel();
    EXPECT_EQ(std::vector<std::string>(startup.begin(), startup.begin() + 16), reset);
    for (size_t i = 16; i + 1 < startup.size(); ++i)
        EXPECT_EQ(startup[i], "c0 00");
    EXPECT_EQ(startup.back(), "b0 07 5f");
    std::vector<std::string> expected = startup;

    XSession& x = piano.x;
    x.tap(XK_r);
    expect(expected, {"90 3c 64", "90 3c 00"});
    // Held past the point where the key repeats: still one note.
    x.key(XK_a, true);
    sleepMs(1200);
    x.key(XK_a, false);
    expect(expected, {"90 20 64", "90 20 00"});
    x.tap(XK_space);
    expect(expected, {"b0 40 7f", "b0 40 00"});
    x.tap(XK_Prior);
    sleepMs(50);
    x.tap(XK_r);
    expect(expected, {"90 48 64", "90 48 00"});
    x.tap(XK_F6);
    sleepMs(50);
    x.tap(XK_r);
    expect(expected, {"90 54 64", "90 54 00"});

    // The eighth white key is the second C (key 12): MIDI 36 + 12 transposed.
    piano.clickAt(whiteKeyX(7), keyboardY + whiteKeyLowY);
    expect(expected, {"90 30 64", "90 30 00"});
    // A press on the third C, then across D and E with the button held.
    piano.moveAt(whiteKeyX(14), keyboardY + whiteKeyLowY);
    sleepMs(40);
    x.button(1, true);
    for (int step = 1; step <= 6; ++step) {
        sleepMs(40);
        piano.moveAt(whiteKeyX(14) + step * 7, keyboardY + whiteKeyLowY);
    }
    sleepMs(40);
    x.button(1, false);
    expect(expected, {"90 3c 64", "90 3c 00", "90 3e 64", "90 3e 00", "90 40 64", "90 40 00"});

    // F1 and the White Model item change what is saved, and send nothing.
    x.tap(XK_F1);
    piano.clickAt(pianoLabelX, labelY);
    std::optional<WindowInfo> mainMenu = piano.waitForPopup(3000);
    ASSERT_TRUE(mainMenu.has_value()) << "the Piano menu did not open";
    EXPECT_EQ(mainMenu->x - piano.main.x, pianoMenuLeft);
    EXPECT_EQ(mainMenu->y - piano.main.y, menuTop);
    EXPECT_EQ(mainMenu->height, 9 * menuRow + 1);
    x.click(mainMenu->x + 30, mainMenu->y + menuRow + 11);
    waitUntil([&] { return !piano.waitForPopup(0); }, 3000);

    // The Output menu: "Midi Mapper", the recorder and our own JACK port, the
    // recorder checked.
    piano.clickAt(outputLabelX, labelY);
    std::optional<WindowInfo> outputMenu = piano.waitForPopup(3000);
    ASSERT_TRUE(outputMenu.has_value()) << "the Output menu did not open";
    EXPECT_EQ(outputMenu->x - piano.main.x, outputMenuLeft);
    const int ownAlsaPort = access("/dev/snd/seq", R_OK | W_OK) == 0 ? 1 : 0;
    EXPECT_EQ(outputMenu->height, (device + 3 + ownAlsaPort) * menuRow + 1);
    sleepMs(150);
    ScreenPicture menu = x.grab(outputMenu->x, outputMenu->y, outputMenu->width, outputMenu->height);
    EXPECT_EQ(checkMarkPixels(menu, 0), 0) << "Midi Mapper must not be checked";
    EXPECT_GE(checkMarkPixels(menu, device + 1), 6) << "the recorder's entry must be checked";
    // Choosing it again opens it again: the old handle is reset first, and
    // the new one gets the program and volume.
    x.click(outputMenu->x + 30, outputMenu->y + (device + 1) * menuRow + 11);
    std::vector<std::string> reopened = reset;
    append(reopened, {"c0 00", "b0 07 5f"});
    expect(expected, reopened);

    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    // Closing resets the device once more.
    append(expected, reset);
    recorder->waitForCount(expected.size(), 10000);
    recorder->waitQuiet(200, 1000);
    EXPECT_EQ(recorder->messages(), expected) << "all of it: " << joined(recorder->messages());

    std::string options = piano.options();
    EXPECT_NE(options.find("midiDevice=" + std::to_string(device) + "\r\n"), std::string::npos) << options;
    EXPECT_NE(options.find("showKeyAssignment=true\r\n"), std::string::npos) << options;
    EXPECT_NE(options.find("whiteModel=false\r\n"), std::string::npos) << options;
    EXPECT_EQ(piano.output(), "");
}

// ============================================================== sound

// The first frame of a new note at or after from: louder than anything in
// the few milliseconds before it (a previous note may still be fading).
long attackFrame(const std::vector<float>& s, long from)
{
    constexpr long before = 240;
    float floor = 1e-4f;
    for (long i = std::max(0L, from - before); i < from && i < static_cast<long>(s.size()); ++i)
        floor = std::max(floor, 4 * std::fabs(s[i]));
    return firstSoundFrame(s, std::max(0L, from), floor);
}

constexpr int rate = 48000;
constexpr size_t frameBytes = 2 * sizeof(float);
constexpr size_t bufferFrames = 256;

// The program on "Midi Mapper" with its sound going, through SDL's disk
// driver, into a pipe of the test's.
struct MapperRun {
    PianoSession piano;
    DiskAudioTap tap{piano.dir.file("audio.fifo")};

    void start()
    {
        ASSERT_TRUE(piano.ready());
        ASSERT_TRUE(tap.ready());
        piano.writeOptions(-1, false, true);
        ASSERT_TRUE(piano.start({{"JACK_DEFAULT_SERVER", uniqueJackName("absent")},
                                 {"SDL_AUDIODRIVER", "disk"},
                                 {"SDL_DISKAUDIOFILE", piano.dir.file("audio.fifo")}}));
        ASSERT_TRUE(piano.waitForMainWindow());
        // The SoundFont has had the splash's two seconds to load; a little
        // more, and enough arrivals to fit the audio clock against ours.
        sleepMs(1000);
        ASSERT_GT(tap.byteCount(), 0u) << "no audio arrived";
    }
    // The audio frame being written when the monotonic clock read tMs.
    double frameAt(double tMs) { return tap.bytesWrittenAt(tMs, bufferFrames * frameBytes) / frameBytes; }
};

TEST(PianoOnMapper, MiddleCSoundsWithinTwoBuffers)
{
    MapperRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    PianoSession& piano = run.piano;
    // Several presses: late wake-ups of a busy machine should not decide.
    constexpr int presses = 5;
    std::vector<double> pressed;
    for (int n = 0; n < presses; ++n) {
        pressed.push_back(nowMs());
        piano.x.key(XK_r, true);
        sleepMs(n == 0 ? 600 : 150);
        piano.x.key(XK_r, false);
        sleepMs(500);
    }
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    run.tap.stop();

    // The C library passes the driver's writes on two at a time; the audio
    // clock below relies on that pattern.
    std::vector<size_t> sizes = run.tap.arrivalSizes();
    ASSERT_GT(sizes.size(), 20u);
    size_t steady = 0;
    for (size_t s : sizes)
        steady += s == 2 * bufferFrames * frameBytes;
    EXPECT_GT(steady, sizes.size() * 9 / 10) << "writes of another size than one 256-frame buffer";

    std::vector<float> left = leftChannel(run.tap.bytes());
    // Nothing sounded before the first key: its note is the first sound.
    long first = firstSoundFrame(left, 0, 1e-4f);
    ASSERT_GE(first, 0) << "silence: the note never sounded";
    std::vector<double> latencies;
    for (double t : pressed) {
        double keyFrame = run.frameAt(t);
        ASSERT_GT(keyFrame, 0);
        long onset = latencies.empty() ? first : attackFrame(left, static_cast<long>(keyFrame) - 64);
        ASSERT_GE(onset, 0) << "a press made no sound";
        latencies.push_back(onset - keyFrame);
        std::printf("key at frame %.0f, sound at %ld: %.0f frames (%.1f ms) later\n", keyFrame, onset, latencies.back(),
                    latencies.back() * 1000.0 / rate);
    }
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    // A busy machine's scheduling only adds to a press's latency, and may
    // add to most of them: the fastest press shows what the program's own
    // buffering costs. The figures under load belong to the benchmarks.
    EXPECT_GE(sorted.front(), -static_cast<double>(bufferFrames) / 2) << "sound before its key";
    EXPECT_LE(sorted.front(), 2.0 * bufferFrames) << "fastest of " << presses << " presses";
}

// Keys pressed (hot keys first, undone after) and the pitch that sounds.
struct PitchCase {
    const char* keys;
    std::vector<unsigned long> before;
    unsigned long key;
    std::vector<unsigned long> after;
    double hz;
};

const PitchCase pitchCases[] = {
    {"R", {}, XK_r, {}, 261.63},
    {"Page Up, R", {XK_Prior}, XK_r, {XK_Next}, 523.25},
    {"Page Down, R", {XK_Next}, XK_r, {XK_Prior}, 130.81},
    {"F6, R", {XK_F6}, XK_r, {XK_F5}, 523.25},
    {"Z", {}, XK_z, {}, 55.0},
    {"Page Up twice, Z", {XK_Prior, XK_Prior}, XK_z, {XK_Next, XK_Next}, 220.0},
    {"A", {}, XK_a, {}, 51.91},
    {"R again", {}, XK_r, {}, 261.63},
};

// Client-area centre of the instrument display, and the grid's shape.
constexpr int displayX = 188, displayY = 95;
constexpr int gridColumns = 8, gridRows = 16;
constexpr int churchOrgan = 19;

TEST(PianoOnMapper, EachKeyPlaysItsPitchAndAnotherInstrumentSoundsOtherwise)
{
    MapperRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    PianoSession& piano = run.piano;
    auto press = [&](unsigned long key) {
        double t = nowMs();
        piano.x.key(key, true);
        sleepMs(500);
        piano.x.key(key, false);
        sleepMs(400);
        return t;
    };
    std::vector<double> pressed;
    for (const PitchCase& c : pitchCases) {
        for (unsigned long k : c.before) {
            piano.x.tap(k);
            sleepMs(50);
        }
        pressed.push_back(press(c.key));
        for (unsigned long k : c.after) {
            piano.x.tap(k);
            sleepMs(50);
        }
    }
    // Another instrument from the grid, then middle C on it.
    piano.clickAt(displayX, displayY);
    std::optional<WindowInfo> grid = piano.waitForPopup(3000);
    ASSERT_TRUE(grid.has_value()) << "the instrument grid did not open";
    const int cellW = (grid->width - 1) / gridColumns, cellH = (grid->height - 1) / gridRows;
    piano.x.click(grid->x + (churchOrgan / gridRows) * cellW + cellW / 2,
                  grid->y + (churchOrgan % gridRows) * cellH + cellH / 2);
    ASSERT_TRUE(waitUntil([&] { return !piano.waitForPopup(0); }, 3000));
    // The synthesiser loads the new instrument's samples off the audio
    // thread; on a loaded machine that is not done within a fifth of a
    // second, and nothing outside the sound tells when it is.
    sleepMs(1500);
    const double organPressed = press(XK_r);
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    run.tap.stop();

    std::vector<float> left = leftChannel(run.tap.bytes());
    auto onsetOf = [&](double t) { return attackFrame(left, static_cast<long>(run.frameAt(t)) - 64); };
    // Past the attack, a fifth of a second: enough periods of the lowest note.
    auto pitchAt = [&](long onset) { return fundamentalHz(left, onset + rate / 20, rate / 5, rate, 40, 1000); };
    std::vector<long> onsets;
    for (size_t i = 0; i < pressed.size(); ++i) {
        const PitchCase& c = pitchCases[i];
        long onset = onsetOf(pressed[i]);
        onsets.push_back(onset);
        if (onset < 0) {
            ADD_FAILURE() << c.keys << ": no sound";
            continue;
        }
        double hz = pitchAt(onset);
        std::printf("%-18s %7.1f Hz (expected %.1f)\n", c.keys, hz, c.hz);
        EXPECT_NEAR(hz, c.hz, c.hz * 0.02) << c.keys;
    }
    long organ = onsetOf(organPressed);
    ASSERT_GE(organ, 0) << "the new instrument made no sound";
    EXPECT_NEAR(pitchAt(organ), 261.63, 261.63 * 0.02) << "middle C on the new instrument";

    // The same key on the same instrument twice sounds alike; on the new
    // instrument its harmonics are shared out otherwise.
    ASSERT_GE(onsets.front(), 0);
    ASSERT_GE(onsets.back(), 0);
    auto profile = [&](long onset) { return harmonicProfile(left, onset + rate / 20, rate / 5, rate, 261.63, 8); };
    double same = profileDistance(profile(onsets.front()), profile(onsets.back()));
    double changed = profileDistance(profile(onsets.front()), profile(organ));
    std::printf("harmonics: piano against piano %.3f, against the new instrument %.3f\n", same, changed);
    EXPECT_GT(changed, 0.3);
    EXPECT_GT(changed, 4 * same);
}

// ============================================================== pixels

struct Scheme {
    const char* name;
    bool white;
};

void PrintTo(const Scheme& scheme, std::ostream* out)
{
    *out << scheme.name;
}

class PianoScreen : public ::testing::TestWithParam<Scheme> {};

// A binary PPM as ImageMagick writes it.
bool readPpm(const std::string& path, ScreenPicture& out)
{
    std::string data = TempFolder::read(path);
    int w = 0, h = 0, maxval = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
        return false;
    size_t start = static_cast<size_t>(consumed) + 1;
    if (data.size() < start + static_cast<size_t>(w) * h * 3)
        return false;
    out.width = w;
    out.height = h;
    out.rgb.assign(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start) + w * h * 3);
    return true;
}

void savePpm(const ScreenPicture& p, const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << p.width << " " << p.height << "\n255\n";
    f.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

// The headless program's picture of the main window, as the snapshot tool
// writes it.
void headlessPicture(PianoSession& piano, bool white, ScreenPicture& headless)
{
    std::string png = piano.dir.file("headless.png");
    std::vector<std::string> args{snapshotPath(), png};
    if (!white)
        args.push_back("--dark");
    ChildProcess snapshot(args);
    ASSERT_EQ(snapshot.waitExit(30000), std::optional<int>(0));
    std::string ppm = piano.dir.file("headless.ppm");
    ChildProcess convert({"convert", png, "-depth", "8", ppm});
    ASSERT_EQ(convert.waitExit(30000), std::optional<int>(0));
    ASSERT_TRUE(readPpm(ppm, headless));
    ASSERT_EQ(headless.width, mainWidth);
    ASSERT_EQ(headless.height, mainHeight);
}

// A picture with more colours than this shows the panel; a blank or
// half-made window has far fewer.
constexpr size_t panelColours = 50;

size_t coloursIn(const ScreenPicture& shot)
{
    std::set<uint32_t> colours;
    for (int y = 0; y < shot.height; y += 3)
        for (int x = 0; x < shot.width; x += 3)
            colours.insert(shot.at(x, y));
    return colours.size();
}

// The main window once its first picture has reached the screen: a window
// that is shown and has the focus may still be blank for a while on a slow
// machine.
ScreenPicture paintedMainWindow(PianoSession& piano)
{
    ScreenPicture shot;
    waitUntil(
        [&] {
            shot = piano.x.grab(piano.main.x, piano.main.y, mainWidth * piano.scale, mainHeight * piano.scale);
            return coloursIn(shot) > panelColours;
        },
        15000, 50);
    return shot;
}

// The screen shot against the headless picture, each of whose pixels stands
// for scale x scale of the shot's.
void expectShotIsHeadlessPicture(const ScreenPicture& shot, const ScreenPicture& headless, int scale,
                                 const std::string& name)
{
    ASSERT_EQ(shot.width, headless.width * scale);
    ASSERT_EQ(shot.height, headless.height * scale);
    // Two blank pictures would match too: the window must show a panel.
    EXPECT_GT(coloursIn(shot), panelColours);

    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != headless.at(x / scale, y / scale) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differing > 0) {
        if (const char* out = std::getenv("KELVARA_OUT_DIR")) {
            std::filesystem::create_directories(out);
            savePpm(shot, std::string(out) + "/e2e-screen-" + name + ".ppm");
        }
    }
    EXPECT_EQ(differing, 0) << "first difference at (" << firstX << ", " << firstY << "): screen " << std::hex
                            << shot.at(std::max(firstX, 0), std::max(firstY, 0)) << ", headless "
                            << headless.at(std::max(firstX, 0) / scale, std::max(firstY, 0) / scale);
}

TEST_P(PianoScreen, WindowAfterStartUpEqualsTheHeadlessPicture)
{
    if (std::string(snapshotPath()).empty())
        GTEST_SKIP() << "kelvara-snapshot is not built";
    const Scheme scheme = GetParam();
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    if (!scheme.white)
        piano.writeOptions(-1, false, false);
    ASSERT_TRUE(piano.start({{"JACK_DEFAULT_SERVER", uniqueJackName("absent")}, {"SDL_AUDIODRIVER", "none"}}));
    ASSERT_TRUE(piano.waitForMainWindow());
    ScreenPicture shot = paintedMainWindow(piano);
    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();

    ScreenPicture headless;
    ASSERT_NO_FATAL_FAILURE(headlessPicture(piano, scheme.white, headless));
    expectShotIsHeadlessPicture(shot, headless, 1, scheme.name);
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, PianoScreen, ::testing::Values(Scheme{"white", true}, Scheme{"dark", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ============================================================== scale

// At KELVARA_SCALE=2 everything is twice the size, pixel for pixel, and the
// mouse acts where the 1x picture has its keys and labels.
TEST(PianoAtScale, TwiceTheSizeShowsTheHeadlessPictureDoubledAndPlaysWhereTheKeysAre)
{
    if (std::string(snapshotPath()).empty())
        GTEST_SKIP() << "kelvara-snapshot is not built";
    constexpr int s = 2;
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << "jackd did not come up";
    PianoSession piano(s);
    ASSERT_TRUE(piano.ready());
    MidiRecorder recorder(jack.name(), "recorder");
    ASSERT_TRUE(recorder.ready());
    piano.writeOptions(alsaPortsAhead(), false, true);
    ASSERT_TRUE(piano.start(
        {{"JACK_DEFAULT_SERVER", jack.name()}, {"SDL_AUDIODRIVER", "none"}, {"KELVARA_SCALE", std::to_string(s)}}));
    ASSERT_TRUE(piano.waitForMainWindow()) << piano.output();
    EXPECT_EQ(piano.main.width, 1960);
    EXPECT_EQ(piano.main.height, 580);
    // Centred on the screen, as the 1x window is on a screen half the size.
    EXPECT_EQ(piano.main.x, (1280 * s - 1960) / 2);
    EXPECT_EQ(piano.main.y, (1024 * s - 580) / 2);
    ScreenPicture shot = paintedMainWindow(piano);
    ASSERT_TRUE(recorder.waitForLast("b0 07 5f", 20000)) << "the start-up's volume did not arrive";
    std::vector<std::string> expected = recorder.messages();

    // The eighth white key, the second C (key 12, MIDI 36), at twice its place.
    piano.clickAt(s * whiteKeyX(7), s * (keyboardY + whiteKeyLowY));
    append(expected, {"90 24 64", "90 24 00"});
    recorder.waitForCount(expected.size(), 3000);
    EXPECT_EQ(recorder.messages(), expected);

    // The Piano menu under its label, twice as far from the window's corner.
    piano.clickAt(s * pianoLabelX, s * labelY);
    std::optional<WindowInfo> menu = piano.waitForPopup(3000);
    ASSERT_TRUE(menu.has_value()) << "the Piano menu did not open";
    EXPECT_EQ(menu->x - piano.main.x, s * pianoMenuLeft);
    EXPECT_EQ(menu->y - piano.main.y, s * menuTop);
    EXPECT_EQ(menu->height, s * (9 * menuRow + 1));
    // A key only closes it.
    piano.x.tap(XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return !piano.waitForPopup(0); }, 3000));

    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");

    ScreenPicture headless;
    ASSERT_NO_FATAL_FAILURE(headlessPicture(piano, true, headless));
    expectShotIsHeadlessPicture(shot, headless, s, "scale2");
}

// Without KELVARA_SCALE the desktop's Xft.dpi decides; a bad value of the
// variable is named once and the desktop's scale is used.
TEST(PianoAtScale, TheDesktopsXftDpiDecidesAndABadSettingIsNamedInOneLine)
{
    const struct {
        const char* setting; // null: unset
        const char* dpi;
        int scale;
        bool complaint;
    } cases[] = {
        {nullptr, "192", 2, false},
        {nullptr, "144", 1, false},
        {"9", "288.0", 3, true},
        {"1", "192", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("KELVARA_SCALE ") + (c.setting ? c.setting : "unset") + ", Xft.dpi " + c.dpi);
        PianoSession piano(c.scale);
        ASSERT_TRUE(piano.ready());
        piano.x.setResources(std::string("Xft.antialias:\t1\nXft.dpi:\t") + c.dpi + "\n");
        std::map<std::string, std::string> env{{"JACK_DEFAULT_SERVER", uniqueJackName("absent")},
                                               {"SDL_AUDIODRIVER", "none"}};
        if (c.setting)
            env["KELVARA_SCALE"] = c.setting;
        ASSERT_TRUE(piano.start(env));
        ASSERT_TRUE(piano.waitForMainWindow()) << piano.output();
        EXPECT_EQ(piano.main.width, mainWidth * c.scale);
        EXPECT_EQ(piano.main.height, mainHeight * c.scale);
        ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
        const std::string out = piano.output();
        if (c.complaint) {
            EXPECT_NE(out.find("KELVARA_SCALE=\"9\""), std::string::npos) << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

// ============================================================== no devices

TEST(PianoAlone, WithoutJackSequencerOrAudioItPlaysSilentlyAndPrintsNothing)
{
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    // A JACK server name nobody runs, and an audio driver that does not
    // exist: the program finds no output and no sound at all.
    ASSERT_TRUE(piano.start({{"JACK_DEFAULT_SERVER", uniqueJackName("absent")}, {"SDL_AUDIODRIVER", "none"}}));
    ASSERT_TRUE(piano.waitForMainWindow());
    piano.x.tap(XK_r);
    piano.x.tap(XK_a);
    piano.clickAt(whiteKeyX(10), keyboardY + whiteKeyLowY);
    piano.x.tap(XK_space);
    sleepMs(200);
    ASSERT_TRUE(piano.program->running());

    // The title strip drags the window by the pointer's movement.
    const int startX = piano.main.x, startY = piano.main.y;
    piano.moveAt(500, 20);
    sleepMs(50);
    piano.x.button(1, true);
    for (int step = 1; step <= 6; ++step) {
        sleepMs(40);
        piano.x.moveTo(startX + 500 + 10 * step, startY + 20 + 7 * step);
    }
    sleepMs(40);
    piano.x.button(1, false);
    // The window manager carries out each move the program asks for; on a
    // busy machine the last one may take seconds to show.
    std::optional<WindowInfo> moved;
    EXPECT_TRUE(waitUntil(
        [&] {
            moved = piano.x.waitForWindow(piano.program->pid(), mainWidth, mainHeight, 0);
            return moved && moved->x == startX + 60 && moved->y == startY + 42;
        },
        10000))
        << "window at " << (moved ? moved->x : -1) << "," << (moved ? moved->y : -1) << ", from " << startX << ","
        << startY;

    ASSERT_EQ(piano.quitWithEsc(), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");
    // The first run chose the built-in synthesiser and saved that.
    EXPECT_NE(piano.options().find("midiDevice=-1\r\n"), std::string::npos) << piano.options();
}

TEST(PianoAlone, AltF4EndsTheProgramLikeEscAndSavesTheOptions)
{
    PianoSession piano;
    ASSERT_TRUE(piano.ready());
    ASSERT_TRUE(piano.start({{"JACK_DEFAULT_SERVER", uniqueJackName("absent")}, {"SDL_AUDIODRIVER", "none"}}));
    ASSERT_TRUE(piano.waitForMainWindow());
    piano.x.tap(XK_F1);
    // The window manager takes Alt+F4 and asks the window to close.
    piano.x.key(XK_Alt_L, true);
    piano.x.tap(XK_F4);
    piano.x.key(XK_Alt_L, false);
    EXPECT_EQ(piano.program->waitExit(8000), std::optional<int>(0)) << piano.output();
    EXPECT_EQ(piano.output(), "");
    EXPECT_NE(piano.options().find("showKeyAssignment=true\r\n"), std::string::npos) << piano.options();
}

TEST(PianoAlone, WithoutADisplayItEndsAtOnceAndQuietly)
{
    PianoSession piano;
    ASSERT_FALSE(piano.programFolder.empty());
    ChildOptions o;
    o.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    o.env["HOME"] = piano.home;
    o.stdoutFile = piano.dir.file("stdout.txt");
    o.stderrFile = piano.dir.file("stderr.txt");
    ChildProcess program({piano.programFolder + "/kelvara-piano"}, o);
    EXPECT_EQ(program.waitExit(5000), std::optional<int>(0));
    EXPECT_EQ(piano.output(), "");
    EXPECT_FALSE(TempFolder::exists(piano.programFolder + "/options.cfg")) << "nothing ran, so nothing is saved";
}

} // namespace
