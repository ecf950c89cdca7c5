// kelvara-soak: plays the real program at random for a long time, as a
// restless user would, and reports what that cost it and whether every note
// it started also ended.
//
//   kelvara-soak --folder DIR --jack NAME [--seconds N] [--seed N] [--results FILE]
//
// DIR holds kelvara-piano (run.sh copies it there); its options.cfg, home
// folder and output log are written there too. The display ($DISPLAY, with a
// window manager) and the sound server (PULSE_SERVER, for "Midi Mapper") are
// the caller's; the JACK server NAME is started here, stopped once half-way
// and started again. A JACK client "soak" with one MIDI input is the other
// output device; its messages are counted per run of the server.
#include "ChildProcess.h"
#include "JackServer.h"
#include "MidiRecorder.h"
#include "ProcessProbe.h"
#include "XSession.h"
#include "support/TempFolder.h"

#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The main window's layout at scale 1, in client pixels.
constexpr int mainWidth = 980, mainHeight = 290;
// The about window is looked for by this same size, so both uses depend on it.
constexpr int splashWidth = 540, splashHeight = 270;
// These positions count from the main window's top left corner; clickAt() and moveAt() add its
// place on the screen.
constexpr int pianoLabelX = 28, outputLabelX = 72, labelY = 29;
constexpr int displayX = 188, displayY = 95;
// The last figure counts from the keyboard's top edge, so the low part of a white key is at 141 +
// 110 = 251 in the window.
constexpr int keyboardLeft = 38, keyboardRight = 940, keyboardY = 141, whiteKeyLowY = 110;
// Clicks go to row * 20 + 11, near the middle of a row: row 2 is hit at 51.
constexpr int menuRow = 20;
constexpr int gridColumns = 8, gridRows = 16;
// The Piano menu's items that neither end the program nor start a browser.
constexpr int itemKeyAssignments = 0, itemWhiteModel = 1, itemHotKeys = 2, itemAbout = 4;

// The computer keys that play notes, both rows.
const std::vector<unsigned long> noteKeys = {XK_z, XK_s,     XK_x, XK_d,      XK_c, XK_v, XK_g, XK_b, XK_h, XK_n, XK_j,
                                             XK_m, XK_comma, XK_l, XK_period, XK_q, XK_2, XK_w, XK_3, XK_e, XK_r, XK_5,
                                             XK_t, XK_6,     XK_y, XK_7,      XK_u, XK_i, XK_9, XK_o, XK_0, XK_p};

// The folder and the server name have no default and main() insists on them. With an empty results
// path the figures are only printed.
struct Options {
    std::string folder;
    std::string jackName;
    std::string results;
    int seconds = 1800;
    unsigned seed = 1;
};

// What one JACK sink saw during one run of the server.
struct SinkCount {
    uint64_t noteOns = 0;
    uint64_t noteOffs = 0;
    int32_t sounding = 0;   // notes whose last word was a note-on
    int32_t pedalsDown = 0; // channels whose sustain pedal stayed down
};

// Replays one server run's messages in order and remembers the last state of each note and pedal.
// Totals and final states are separate: a note struck twice and released once counts two note-ons,
// yet is not left sounding.
SinkCount countNotes(const std::vector<std::string>& messages)
{
    SinkCount c;
    std::map<int, bool> on;    // channel * 128 + note
    std::map<int, bool> pedal; // channel
    for (const std::string& m : messages) {
        unsigned s = 0, d1 = 0, d2 = 0;
        // Messages are text with bytes in hexadecimal. The number of bytes read decides what a
        // message can be, and those with fewer than two are skipped.
        const int n = std::sscanf(m.c_str(), "%x %x %x", &s, &d1, &d2);
        if (n < 2)
            continue;
        const int channel = static_cast<int>(s & 0x0F);
        const unsigned kind = s & 0xF0;
        // In MIDI a note-on with velocity 0 means a release, so it is counted with the note-offs
        // in the next branch.
        if (kind == 0x90 && n == 3 && d2 > 0) {
            ++c.noteOns;
            // Channel and note share one key: note 60 on channel 1 is 1 * 128 + 60 = 188.
            on[channel * 128 + static_cast<int>(d1)] = true;
        } else if (kind == 0x80 || (kind == 0x90 && n == 3 && d2 == 0)) {
            ++c.noteOffs;
            on[channel * 128 + static_cast<int>(d1)] = false;
        } else if (kind == 0xB0 && n == 3) {
            // Controller 64 is the sustain pedal, down from value 64 upwards.
            if (d1 == 64)
                pedal[channel] = d2 >= 64;
            // All-notes-off and all-sound-off silence the channel without adding to the note-offs,
            // so the two totals may differ although nothing is left sounding.
            if (d1 == 123 || d1 == 120)
                for (int note = 0; note < 128; ++note)
                    on[channel * 128 + note] = false;
        }
    }
    for (const auto& [key, sounding] : on)
        c.sounding += sounding ? 1 : 0;
    for (const auto& [channel, down] : pedal)
        c.pedalsDown += down ? 1 : 0;
    return c;
}

// Counts the entries of a /proc folder, leaving out "." and ".."; -1 means it could not be opened,
// for instance because the process has gone.
int countEntries(const std::string& folder)
{
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

// One soak run: run() starts the server, the sink and the program in that order, then draws random
// actions until the time is up, and finally gathers the figures. An action begins only when
// mainHasFocus() holds, as keys go to whatever has the keyboard.
class Soak {
  public:
    explicit Soak(const Options& o) : o_(o), random_(o.seed), x_(XSession::OnCallersDisplay{}) {}

    int run();

  private:
    // Both ends are included, so an index into a list needs size - 1 as its upper end. The seed
    // fixes the numbers drawn but not the whole run, since window timing decides which draws are
    // made.
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    double elapsedS() const { return (nowMs() - startMs_) / 1000.0; }
    // Valid only once startProgram() has created the process object.
    pid_t pid() const { return program_->pid(); }

    bool startJack();
    bool startProgram();
    bool findMainWindow();
    void say(const std::string& text);
    std::optional<WindowInfo> waitForOther(int width, int height, int timeoutMs);
    // Any window of the program's but the main one (a pop-up, the dialog,
    // the about window), other than the one given.
    std::optional<WindowInfo> waitForPopup(int timeoutMs, unsigned long besides = 0);
    bool popupsGone(int timeoutMs);
    void clickAt(int cx, int cy, int button = 1);
    void moveAt(int cx, int cy);
    int randomKeyX() { return pick(keyboardLeft + 2, keyboardRight - 2); }
    // The main window has the keyboard again (a window of ours that took it
    // is closed first); false when it cannot be had.
    bool mainHasFocus();

    void playKey();
    void playChord();
    void glide();
    void rightHold();
    void tapControlKey();
    void chooseInstrument();
    void usePianoMenu();
    void useOutputMenu();
    void restartJack();
    void recordSink();

    Options o_;
    std::mt19937 random_;
    XSession x_;
    // Members are destroyed in reverse order: the program goes first, then the sink, then the
    // server that both were connected to.
    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<MidiRecorder> sink_;
    std::unique_ptr<ChildProcess> program_;
    // Filled once by findMainWindow(); later clicks are placed by this position.
    WindowInfo main_;
    double startMs_ = 0;
    std::vector<SinkCount> sinks_; // one per run of the JACK server
    std::map<std::string, uint64_t> actions_;
    int deviceChanges_ = 0;
    // What was last chosen, not something read from the program. It starts true because
    // startProgram() writes the sink into the options file.
    bool onSink_ = true;
};

void Soak::say(const std::string& text)
{
    std::fprintf(stderr, "[%7.1f s] %s\n", elapsedS(), text.c_str());
}

bool Soak::startJack()
{
    jack_ = std::make_unique<JackServer>(o_.jackName);
    if (!jack_->ready())
        return false;
    // The recorder connects to the server by name, so it can only be made once the server is
    // ready.
    sink_ = std::make_unique<MidiRecorder>(jack_->name(), "soak");
    return sink_->ready();
}

bool Soak::startProgram()
{
    const std::string home = o_.folder + "/home";
    // The options name the sink by index and port name, so the sink has to exist by now, and the
    // file has to be complete before the program is launched.
    TempFolder::write(o_.folder + "/options.cfg",
                      "<Kelvara Options>\r\nmidiDevice=" + std::to_string(sink_->indexAmongMidiInputs()) +
                          "\r\nmidiDeviceName=" + sink_->portName() +
                          "\r\nshowKeyAssignment=true\r\nwhiteModel=true\r\n</Kelvara Options>\r\n");
    ::mkdir(home.c_str(), 0700);
    ChildOptions c = logTo(o_.folder + "/program.log");
    c.env["HOME"] = home;
    c.env["JACK_DEFAULT_SERVER"] = o_.jackName;
    // Keeps the JACK library from starting a server of its own while restartJack() has it stopped
    // on purpose.
    c.env["JACK_NO_START_SERVER"] = "1";
    // Inherited values could take the program to another display system or change its settings,
    // and the harness would not find its windows where it expects them.
    c.unset = {"XDG_CONFIG_HOME", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "KELVARA_SCALE", "SDL_AUDIODRIVER"};
    c.workingFolder = o_.folder;
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{o_.folder + "/kelvara-piano"}, c);
    return program_->started();
}

bool Soak::findMainWindow()
{
    std::optional<WindowInfo> w = x_.waitForWindow(pid(), mainWidth, mainHeight, 30000);
    if (!w)
        return false;
    // The splash must have gone first: it would count as a pop-up in every later check.
    if (!waitUntil([&] { return x_.windowGone(pid(), splashWidth, splashHeight); }, 10000, 20))
        return false;
    sleepMs(500);
    // Looked up again after the pause, so that the position kept is the one the window has settled
    // at.
    w = x_.waitForWindow(pid(), mainWidth, mainHeight, 0);
    if (!w)
        return false;
    main_ = *w;
    return waitUntil([&] { return x_.focusedWindow() == main_.id; }, 5000, 10);
}

std::optional<WindowInfo> Soak::waitForOther(int width, int height, int timeoutMs)
{
    return x_.waitForWindow(pid(), width, height, timeoutMs);
}

// Returns the first visible window that is neither the main one nor the excluded one; the result
// is empty when the time runs out.
std::optional<WindowInfo> Soak::waitForPopup(int timeoutMs, unsigned long besides)
{
    std::optional<WindowInfo> found;
    waitUntil(
        [&] {
            for (const WindowInfo& w : x_.windowsOf(pid()))
                if (w.viewable && w.id != main_.id && w.id != besides) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeoutMs, 10);
    return found;
}

// Also true when the program has no windows left at all, so it says nothing about whether the
// program still runs.
bool Soak::popupsGone(int timeoutMs)
{
    return waitUntil(
        [&] {
            for (const WindowInfo& w : x_.windowsOf(pid()))
                if (w.viewable && w.id != main_.id)
                    return false;
            return true;
        },
        timeoutMs, 10);
}

void Soak::clickAt(int cx, int cy, int button)
{
    x_.click(main_.x + cx, main_.y + cy, button);
}

void Soak::moveAt(int cx, int cy)
{
    x_.moveTo(main_.x + cx, main_.y + cy);
}

bool Soak::mainHasFocus()
{
    // Focus alone is not enough, because an open pop-up leaves the keyboard with the main window.
    if (x_.focusedWindow() == main_.id && popupsGone(0))
        return true;
    // A window of ours left up (the about window, the dialog, a pop-up):
    // a click on the main window's plain panel closes it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Tested by size before the general search, which would find this window too but close it
        // in the wrong way.
        if (std::optional<WindowInfo> s = waitForOther(splashWidth, splashHeight, 0)) {
            x_.click(s->x + 40, s->y + 40);
        } else if (std::optional<WindowInfo> other = waitForPopup(0)) {
            // The dialog has the keyboard; a pop-up leaves it to the main
            // window, and a click on the title strip closes it.
            if (x_.focusedWindow() == other->id)
                x_.tap(XK_Return);
            else
                clickAt(960, 10);
        } else {
            x_.focus(main_.id);
        }
        // Each of the five attempts gets up to two seconds to take effect before the windows are
        // looked at again.
        if (waitUntil([&] { return x_.focusedWindow() == main_.id && popupsGone(0); }, 2000, 20))
            return true;
    }
    return false;
}

void Soak::playKey()
{
    const unsigned long key = noteKeys[pick(0, static_cast<int>(noteKeys.size()) - 1)];
    // One in eight is held past the auto-repeat's start.
    x_.key(key, true);
    sleepMs(chance(0.125) ? pick(800, 1600) : pick(30, 400));
    x_.key(key, false);
}

// Presses two to four different keys slightly apart, holds them together and lets them go in a
// fresh random order, so releases do not simply mirror the presses.
void Soak::playChord()
{
    std::vector<unsigned long> keys;
    const int n = pick(2, 4);
    while (static_cast<int>(keys.size()) < n) {
        const unsigned long k = noteKeys[pick(0, static_cast<int>(noteKeys.size()) - 1)];
        // A key drawn twice is drawn again; pressing a key that is already down would leave the
        // chord a note short.
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    }
    for (unsigned long k : keys) {
        x_.key(k, true);
        sleepMs(pick(0, 30));
    }
    sleepMs(chance(0.2) ? pick(800, 1500) : pick(100, 600));
    std::shuffle(keys.begin(), keys.end(), random_);
    for (unsigned long k : keys) {
        x_.key(k, false);
        sleepMs(pick(0, 30));
    }
}

// Drags across the keyboard in one direction with the left button down, which takes the pointer
// from key to key without a release in between.
void Soak::glide()
{
    int cx = randomKeyX();
    const int cy = keyboardY + (chance(0.5) ? whiteKeyLowY : pick(20, 80));
    moveAt(cx, cy);
    x_.button(1, true);
    const int steps = pick(4, 16), direction = chance(0.5) ? 1 : -1;
    for (int i = 0; i < steps; ++i) {
        sleepMs(pick(20, 70));
        // At the keyboard's end the pointer stays at the edge and the remaining steps only move it
        // up and down.
        cx = std::clamp(cx + direction * pick(5, 21), keyboardLeft, keyboardRight);
        moveAt(cx, cy + pick(-5, 5));
    }
    sleepMs(pick(20, 100));
    x_.button(1, false);
}

void Soak::rightHold()
{
    moveAt(randomKeyX(), keyboardY + whiteKeyLowY);
    x_.button(3, true);
    sleepMs(pick(200, 1500));
    // In about three of ten cases the button is released over another place than the one it was
    // pressed on.
    if (chance(0.3))
        moveAt(randomKeyX(), keyboardY + whiteKeyLowY);
    x_.button(3, false);
}

void Soak::tapControlKey()
{
    static const std::array<unsigned long, 7> keys = {XK_space, XK_Page_Up, XK_Page_Down, XK_F1, XK_F5, XK_F6, XK_F7};
    x_.tap(keys[pick(0, static_cast<int>(keys.size()) - 1)], pick(20, 80));
}

void Soak::chooseInstrument()
{
    clickAt(displayX, displayY);
    std::optional<WindowInfo> grid = waitForPopup(3000);
    if (!grid) {
        say("the instrument grid did not open");
        return;
    }
    // The cell size comes from the window as found, less one pixel. A grid 401 wide would give
    // cells of 50, clicked at 25, 75, 125 and so on.
    const int cellW = (grid->width - 1) / gridColumns, cellH = (grid->height - 1) / gridRows;
    x_.click(grid->x + pick(0, gridColumns - 1) * cellW + cellW / 2,
             grid->y + pick(0, gridRows - 1) * cellH + cellH / 2);
    // Waits for the grid to close, so that the next action does not meet it.
    popupsGone(3000);
}

void Soak::usePianoMenu()
{
    clickAt(pianoLabelX, labelY);
    std::optional<WindowInfo> menu = waitForPopup(3000);
    if (!menu) {
        say("the Piano menu did not open");
        return;
    }
    // The hot-key dialog is listed twice and so gets two of five choices.
    static const std::array<int, 5> items = {itemKeyAssignments, itemWhiteModel, itemHotKeys, itemHotKeys, itemAbout};
    const int item = items[pick(0, static_cast<int>(items.size()) - 1)];
    x_.click(menu->x + 30, menu->y + item * menuRow + 11);
    // Waits for a window of the menu's size to go, not for all pop-ups, because the chosen item
    // may already have opened a window of its own.
    waitUntil([&] { return !x_.waitForWindow(pid(), menu->width, menu->height, 0); }, 3000, 10);
    if (item == itemHotKeys) {
        ++actions_["hot-key dialog"];
        if (std::optional<WindowInfo> d = waitForPopup(5000)) {
            sleepMs(pick(100, 800));
            // The key is tapped only when the dialog has the keyboard. Escape in the main window
            // is how run() ends the program, so a stray one would cut the soak short.
            if (waitUntil([&] { return x_.focusedWindow() == d->id; }, 2000, 10))
                x_.tap(chance(0.5) ? XK_Return : XK_Escape);
        } else {
            say("the hot-key dialog did not open");
        }
    } else if (item == itemAbout) {
        ++actions_["about window"];
        if (std::optional<WindowInfo> s = waitForOther(splashWidth, splashHeight, 3000)) {
            sleepMs(pick(100, 1500));
            x_.click(s->x + 40, s->y + 40);
        } else {
            say("the about window did not open");
        }
    }
}

// Switches back and forth between the sink and row 0, which gives both outputs their share of
// device changes under load.
void Soak::useOutputMenu()
{
    clickAt(outputLabelX, labelY);
    std::optional<WindowInfo> menu = waitForPopup(3000);
    if (!menu) {
        say("the Output menu did not open");
        return;
    }
    // Row 0 is "Midi Mapper"; the sink sits after the devices listed
    // ahead of it.
    const int sinkRow = sink_ && sink_->ready() ? 1 + sink_->indexAmongMidiInputs() : -1;
    const bool toSink = !onSink_ && sinkRow > 0;
    const int row = toSink ? sinkRow : 0;
    x_.click(menu->x + 30, menu->y + row * menuRow + 11);
    // The new state is taken over only after the menu has closed; otherwise the old one stays and
    // a later call tries again.
    if (popupsGone(3000)) {
        onSink_ = toSink;
        ++deviceChanges_;
    }
}

void Soak::recordSink()
{
    if (sink_)
        sinks_.push_back(countNotes(sink_->messages()));
}

// Takes the server away under the running program, plays on without it and brings it back. Each
// server run has its own recorder, so the counts are kept per run.
void Soak::restartJack()
{
    say("stopping the JACK server");
    sleepMs(300);
    // Late note-offs must arrive before the count is taken, or their notes would look as if left
    // sounding.
    if (sink_)
        sink_->waitQuiet(300, 2000);
    // The messages live in the recorder, so they are counted before it is destroyed; the recorder
    // in turn goes before its server.
    recordSink();
    sink_.reset();
    jack_->end(SIGTERM);
    jack_.reset();
    // Played on while it is away.
    for (int i = 0; i < 20; ++i) {
        playKey();
        sleepMs(pick(50, 200));
    }
    if (!startJack()) {
        say("the JACK server did not start again");
        return;
    }
    say("JACK server started again");
    // The program plays on "Midi Mapper" until the sink is chosen again.
    onSink_ = false;
}

// Returns 1 when something failed to start or the program ended early, otherwise 0. Notes left
// sounding appear in the figures but do not change the status.
int Soak::run()
{
    // Set before anything else, because say() and the loop's limit measure from it.
    startMs_ = nowMs();
    if (!x_.open()) {
        std::fprintf(stderr, "no display: %s\n", x_.error().c_str());
        return 1;
    }
    if (!startJack()) {
        std::fprintf(stderr, "jackd or the sink did not start\n");
        return 1;
    }
    if (!startProgram() || !findMainWindow()) {
        std::fprintf(stderr, "the program did not show its main window\n");
        return 1;
    }
    say("program " + std::to_string(pid()) + " up, sink at device " + std::to_string(sink_->indexAmongMidiInputs()));
    sleepMs(1000);
    // Starting values for descriptors, threads and memory, taken after a second of rest and
    // printed beside the final ones.
    const int fdsStart = countEntries("/proc/" + std::to_string(pid()) + "/fd");
    const int threadsStart = countEntries("/proc/" + std::to_string(pid()) + "/task");
    const MemoryUse memStart = probe::memoryOf(pid());

    std::optional<MemoryUse> memMinute;
    bool restarted = false;
    bool crashed = false;
    const double total = o_.seconds;
    int stuckFocus = 0;
    while (elapsedS() < total) {
        if (!probe::isAlive(pid()) || program_->waitExit(0)) {
            crashed = true;
            say("the program ended: " + program_->endState());
            break;
        }
        // Growth is measured from the first minute on, which leaves out what the program allocates
        // while starting. A shorter run has no such figure.
        if (!memMinute && elapsedS() >= 60)
            memMinute = probe::memoryOf(pid());
        // Done once, at half time: after 900 seconds of the default 1800.
        if (!restarted && elapsedS() >= total / 2) {
            restartJack();
            restarted = true;
            continue;
        }
        if (!mainHasFocus()) {
            // Reports the 1st, 11th, 21st failure and so on, so a lasting one does not flood the
            // log.
            if (++stuckFocus % 10 == 1)
                say("the main window does not get the keyboard back");
            sleepMs(200);
            continue;
        }
        // The limits add up, so each share is the distance to the one before: keys 32 percent,
        // chords 14, glides 10, right-button holds 8, control keys 14, the grid 6, the two menus 7
        // each, pauses 2.
        const int roll = pick(0, 99);
        const char* name = nullptr;
        if (roll < 32) {
            name = "key";
            playKey();
        } else if (roll < 46) {
            name = "chord";
            playChord();
        } else if (roll < 56) {
            name = "glide";
            glide();
        } else if (roll < 64) {
            name = "right-button hold";
            rightHold();
        } else if (roll < 78) {
            name = "control key";
            tapControlKey();
        } else if (roll < 84) {
            name = "instrument grid";
            chooseInstrument();
        } else if (roll < 91) {
            name = "Piano menu";
            usePianoMenu();
        } else if (roll < 98) {
            name = "Output menu";
            useOutputMenu();
        } else {
            name = "pause";
            sleepMs(pick(500, 3000));
        }
        // Counts the action as tried, even if its window did not open.
        ++actions_[name];
        sleepMs(pick(10, 150));
    }

    std::ostringstream out;
    // Each figure is printed at once and also collected for the results file, which is written in
    // one go at the end.
    auto put = [&](const std::string& key, const std::string& value) {
        out << key << '=' << value << '\n';
        std::printf("%s=%s\n", key.c_str(), value.c_str());
    };
    put("seconds", std::to_string(static_cast<int>(elapsedS())));
    put("seed", std::to_string(o_.seed));
    for (const auto& [name, n] : actions_)
        put("actions." + name, std::to_string(n));
    put("device_changes", std::to_string(deviceChanges_));
    put("crashed", crashed ? "1" : "0");
    put("rss_anon_start_kib", std::to_string(memStart.anonKiB));
    if (memMinute)
        put("rss_anon_1min_kib", std::to_string(memMinute->anonKiB));
    if (!crashed) {
        // Back on the sink for the end (where the figures at the start were
        // taken), and everything let go.
        for (int attempt = 0; attempt < 3 && !onSink_; ++attempt)
            if (mainHasFocus())
                useOutputMenu();
        // Closes what is still open and gets the keyboard back, which the Escape further down
        // relies on.
        mainHasFocus();
        put("on_sink_at_end", onSink_ ? "1" : "0");
        // Lets the last action die down, so that the ten seconds sampled next show an idle
        // program.
        sleepMs(5000);
        const std::string proc = "/proc/" + std::to_string(pid());
        const std::vector<ThreadCounters> before = probe::threadsOf(pid());
        constexpr double idleSeconds = 10;
        sleepMs(static_cast<int>(idleSeconds * 1000));
        const std::vector<ThreadCounters> after = probe::threadsOf(pid());
        for (const ThreadIdle& t : probe::idleBetween(pid(), before, after, idleSeconds)) {
            char line[64];
            std::snprintf(line, sizeof line, "%.2f", t.wakeupsPerSecond);
            put(std::string("idle_wakeups_per_s.") + (t.main ? "main" : std::to_string(t.tid) + "." + t.name), line);
        }
        // Read before the program is told to end, while its memory can still be looked up.
        const MemoryUse memEnd = probe::memoryOf(pid());
        put("rss_anon_end_kib", std::to_string(memEnd.anonKiB));
        // Subtracted as signed numbers, so a program that shrank shows a negative figure: from
        // 50000 to 49000 gives -1000.
        if (memMinute)
            put("rss_anon_growth_kib",
                std::to_string(static_cast<int64_t>(memEnd.anonKiB) - static_cast<int64_t>(memMinute->anonKiB)));
        put("fds_start", std::to_string(fdsStart));
        put("fds_end", std::to_string(countEntries(proc + "/fd")));
        put("threads_start", std::to_string(threadsStart));
        put("threads_end", std::to_string(countEntries(proc + "/task")));
        x_.tap(XK_Escape);
        const std::optional<int> code = program_->waitExit(30000);
        put("exit", code ? std::to_string(*code) : "still running");
        if (sink_)
            sink_->waitQuiet(300, 3000);
    }
    // Done after a crash as well, so notes that the program never released show up. With the
    // restart behind it, this is the second entry.
    recordSink();
    for (size_t i = 0; i < sinks_.size(); ++i) {
        const std::string p = "sink" + std::to_string(i + 1) + ".";
        put(p + "note_ons", std::to_string(sinks_[i].noteOns));
        put(p + "note_offs", std::to_string(sinks_[i].noteOffs));
        put(p + "notes_left_sounding", std::to_string(sinks_[i].sounding));
        put(p + "pedals_left_down", std::to_string(sinks_[i].pedalsDown));
    }
    if (!o_.results.empty())
        TempFolder::write(o_.results, out.str());
    return crashed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    // Options are read in pairs of name and value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--folder")
            o.folder = v;
        else if (a == "--jack")
            o.jackName = v;
        else if (a == "--seconds")
            o.seconds = std::atoi(v.c_str());
        else if (a == "--seed")
            o.seed = static_cast<unsigned>(std::strtoul(v.c_str(), nullptr, 10));
        else if (a == "--results")
            o.results = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // Text without a number turns into 0 seconds, which is refused here along with negative times.
    if (o.folder.empty() || o.jackName.empty() || o.seconds <= 0) {
        std::fputs("usage: kelvara-soak --folder DIR --jack NAME [--seconds N] [--seed N] [--results FILE]\n", stderr);
        return 2;
    }
    Soak soak(o);
    return soak.run();
}
