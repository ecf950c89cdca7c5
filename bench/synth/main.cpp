// kelvara-synth-bench: the built-in synthesiser's sound through a real sound
// server, against a peer program and the fluidsynth program as the floor.
// Started by run.sh, which provides the display, the window manager and the
// server (its null sink "bench" recorded through "bench.monitor").
//
// Contents
//   options        the command line
//   desk           keys and clicks through XTest, our programs' windows
//   programs       kelvara-piano, the peer, the floor (fluidsynth fed by a
//                  bare window of ours); under Wine the Windows program and
//                  its floor (a bare window clicking through the same WASAPI
//                  stream, WasapiFloor.cpp)
//   one launch     notes, chord, instrument changes; memory and the server's
//                  view of the stream
//   report         per program, and the latency curve
#include "AudioAnalysis.h"
#include "ChildProcess.h"
#include "MonitorRecorder.h"
#include "ProcessProbe.h"
#include "SoundAnalysis.h"
#include "StallProbe.h"
#include "Stats.h"
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int rate = MonitorRecorder::rate;
// Dropouts shorter than this are not counted: 32 frames at 48 kHz.
constexpr int64_t gapFrames = 32;

// ============================================================== options

struct Options {
    std::string program;   // kelvara-piano in a folder with its options.cfg
    std::string soundFont; // for the floor (the others find the same one)
    std::string peerHome;  // HOME with VMPK.conf; empty: no peer
    // The key pressed in the peer, in place of the "r" that the other programs get.
    std::string peerKey = "z";
    // kelvara-piano.exe in an unzipped download, and the WASAPI floor; both
    // run under wine; empty: none.
    std::string windowsProgram;
    std::string windowsFloor;
    std::string work;        // for logs
    std::string server = ""; // a name for the report
    int rounds = 3;
    // Presses per launch. With 40, the report's last ten are presses 31 to 40.
    int notes = 40;
    std::vector<int> curve{128, 256, 512, 1024};
};

// Reads the command line as pairs of option and value. An unknown option, or a missing --program,
// --soundfont or --work, gives nullopt, which main answers with the usage text and exit code 2.
std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--program")
            o.program = v;
        else if (k == "--soundfont")
            o.soundFont = v;
        else if (k == "--peer-home")
            o.peerHome = v;
        else if (k == "--peer-key")
            o.peerKey = v;
        else if (k == "--work")
            o.work = v;
        else if (k == "--windows-program")
            o.windowsProgram = v;
        else if (k == "--windows-floor")
            o.windowsFloor = v;
        else if (k == "--server")
            o.server = v;
        else if (k == "--rounds")
            o.rounds = std::stoi(v);
        else if (k == "--notes")
            o.notes = std::stoi(v);
        else if (k == "--curve") {
            // A given list replaces the default one. Empty parts are skipped, so "128,,512" gives
            // 128 and 512, and an empty value leaves no lengths, which makes main leave out the
            // latency curve.
            o.curve.clear();
            std::stringstream s(v);
            std::string part;
            while (std::getline(s, part, ','))
                if (!part.empty())
                    o.curve.push_back(std::stoi(part));
        } else
            return std::nullopt;
    }
    if (o.program.empty() || o.soundFont.empty() || o.work.empty())
        return std::nullopt;
    return o;
}

// ============================================================== desk

struct Desk {
    XSession x{XSession::OnCallersDisplay{}};

    // The key goes to whichever window has the focus, so run focuses its target before anything is
    // played.
    void tap(const std::string& key, int holdMs)
    {
        KeyCode c = x.keycodeOf(key);
        x.keyCode(c, true);
        sleepMs(holdMs);
        x.keyCode(c, false);
    }
    // Takes a point on the root window, so callers add the window's origin first. The pauses give
    // the program time to handle the move before the press, and the press before the release.
    void click(int rx, int ry)
    {
        x.moveTo(rx, ry);
        sleepMs(30);
        XTestFakeButtonEvent(x.display(), 1, True, CurrentTime);
        // XTest requests wait in Xlib's buffer until they are flushed. Without this the press
        // could leave together with the release, and the 40 ms hold would be lost.
        XFlush(x.display());
        sleepMs(40);
        XTestFakeButtonEvent(x.display(), 1, False, CurrentTime);
        XFlush(x.display());
    }
    // Where a window's client area starts on the screen.
    std::pair<int, int> origin(Window w)
    {
        int rx = 0, ry = 0;
        Window child = 0;
        // Translating the window's own corner to the root gives the right place even when a window
        // manager has put the window inside a frame, where its x and y would count from the frame.
        XTranslateCoordinates(x.display(), w, x.root(), 0, 0, &rx, &ry, &child);
        return {rx, ry};
    }
    // A viewable window of pid other than not (the instrument grid).
    std::optional<std::tuple<Window, int, int>> otherWindow(pid_t pid, Window notThis)
    {
        std::optional<std::tuple<Window, int, int>> found;
        // The lambda takes itself as its first argument so that it can recurse. It looks at the
        // root's children and three levels below them, which reaches client windows that a window
        // manager has wrapped in frames, and stops at the first match.
        auto visit = [&](auto& self, Window w, int depth) -> void {
            Window r = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(x.display(), w, &r, &parent, &children, &count))
                return;
            for (unsigned int i = 0; i < count && !found; ++i) {
                Window c = children[i];
                XWindowAttributes a{};
                if (c != notThis && x.pidOfWindow(c) == pid && XGetWindowAttributes(x.display(), c, &a) &&
                    a.map_state == IsViewable)
                    found = std::make_tuple(c, a.width, a.height);
                if (depth < 3)
                    self(self, c, depth + 1);
            }
            // XQueryTree allocates this list and leaves it to the caller to free.
            if (children)
                XFree(children);
        };
        visit(visit, x.root(), 0);
        return found;
    }
};

// ============================================================== programs

void setEnv(const std::map<std::string, std::string>& env)
{
    // An empty value removes the variable instead of setting it to nothing. The change is made in
    // this process, so it must come before the program is started, and it lasts until another call
    // alters the same variable.
    for (auto& [k, v] : env)
        if (v.empty())
            unsetenv(k.c_str());
        else
            setenv(k.c_str(), v.c_str(), 1);
}

// fluidsynth reading its shell commands from a pipe of ours: the least a
// program can do between a key and a note.
class FloorSynth {
  public:
    // Starts fluidsynth with its standard input on a pipe and its output in floor.log. frames
    // becomes the period size (-z), with two periods asked for (-c).
    bool start(const Options& o, int frames)
    {
        int fds[2];
        // Both ends close on exec, so programs started here do not inherit the write end. An
        // inherited copy would keep the pipe open, and fluidsynth would not see the end of its
        // input when stop closes ours.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        std::vector<std::string> argv{"fluidsynth", "-n",
                                      "-a",         "pulseaudio",
                                      "-r",         std::to_string(rate),
                                      "-z",         std::to_string(frames),
                                      "-c",         "2",
                                      "-o",         "audio.pulseaudio.media-role=",
                                      o.soundFont};
        // These pointers lead into argv's strings, so argv must stay unchanged until the spawn.
        // The list ends with a null pointer, as exec requires.
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy at descriptor 0 does not carry the close-on-exec flag, so the child keeps it as
        // its standard input.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        std::string log = o.work + "/floor.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The actions are carried out in order: descriptor 2 copies 1, which must already lead to
        // the log.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int r = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copy. If this one stayed open, the pipe would still have a reader
        // after fluidsynth had ended.
        close(fds[0]);
        // Kept before the result is checked, so that stop closes the write end even when the spawn
        // failed.
        fd_ = fds[1];
        if (r != 0) {
            // After a failed spawn the pid is unspecified; -1 keeps stop from waiting for, or
            // killing, an unrelated process.
            pid_ = -1;
            return false;
        }
        return true;
    }
    // Writes one shell command, which must end in a newline. The floor window's thread calls this,
    // so that thread has to end before stop touches fd_. Once a write has failed, fd_ is -1 and
    // later lines are dropped.
    void send(const std::string& line)
    {
        if (fd_ >= 0 && write(fd_, line.data(), line.size()) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    pid_t pid() const { return pid_; }
    void stop()
    {
        if (fd_ >= 0)
            close(fd_); // the shell ends at the end of its input
        fd_ = -1;
        for (int i = 0; i < 30 && pid_ > 0; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            sleepMs(100);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ~FloorSynth() { stop(); }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// A bare window on a connection of its own that turns its key events into
// note commands for the floor at once.
class FloorWindow {
  public:
    // Creates the window, then hands the connection to a thread that waits for its keys. synth is
    // held by reference and must outlive this object.
    bool open(FloorSynth& synth)
    {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_)
            return false;
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 100, 100, 400, 200, 0, 0, 0);
        XSelectInput(dpy_, win_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", False);
        // Xlib takes property data of format 32 as an array of long, even where a long has 64
        // bits, so an int would not do here.
        long pid = getpid();
        XChangeProperty(dpy_, win_, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid),
                        1);
        XMapWindow(dpy_, win_);
        XFlush(dpy_);
        thread_ = std::thread([this, &synth] {
            while (!stop_) {
                // Xlib may already have read events into its own queue, where poll cannot see
                // them, so the queue is emptied before the thread waits on the socket.
                while (XPending(dpy_)) {
                    XEvent e;
                    XNextEvent(dpy_, &e);
                    if (e.type == KeyPress)
                        synth.send("noteon 0 60 100\n");
                    else if (e.type == KeyRelease)
                        synth.send("noteoff 0 60\n");
                }
                pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
                // An arriving key event wakes this at once. The 5 ms limit is there so that stop_
                // is noticed when no events come.
                poll(&p, 1, 5);
            }
        });
        return true;
    }
    Window window() const { return win_; }
    ~FloorWindow()
    {
        stop_ = true;
        // The thread uses dpy_ until it ends, so it is joined before the connection is closed.
        if (thread_.joinable())
            thread_.join();
        if (dpy_)
            XCloseDisplay(dpy_);
    }

  private:
    Display* dpy_ = nullptr;
    Window win_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// What the server says of the one playback stream: its buffer and the
// sink's latency, as pactl prints them.
std::string serverView(const Options& o)
{
    std::string out = o.work + "/sink-inputs.txt";
    // The old file goes first, so that nothing from an earlier launch can be read as this one's.
    unlink(out.c_str());
    ChildProcess pactl;
    if (!pactl.start({"pactl", "list", "sink-inputs"}, logTo(out)) || !pactl.waitExit(5000))
        return "?";
    std::ifstream in(out);
    std::string line, buffer = "?", sink = "?";
    // If more than one stream is listed, the last one's figures win. A figure that does not appear
    // stays "?".
    while (std::getline(in, line)) {
        auto value = [&](const char* key) {
            auto at = line.find(key);
            if (at == std::string::npos)
                return std::optional<double>();
            // atof reads the digits after the key and stops at the unit. pactl gives microseconds,
            // so "Buffer Latency: 10667 usec" becomes 10.667 and is printed as 10.7.
            return std::optional<double>(std::atof(line.c_str() + at + std::string(key).size()) / 1000.0);
        };
        char text[32];
        if (auto v = value("Buffer Latency: ")) {
            std::snprintf(text, sizeof text, "%.1f", *v);
            buffer = text;
        }
        if (auto v = value("Sink Latency: ")) {
            std::snprintf(text, sizeof text, "%.1f", *v);
            sink = text;
        }
    }
    return buffer + " + " + sink;
}

// ============================================================== one launch

enum class Kind { Ours, OursSdl, Peer, Floor, Windows, WindowsFloor };

// One run of one program. label is the key under which main gathers the totals, and it also names
// the log of a program started as a child. Peer, Windows and WindowsFloor launches make no use of
// frames.
struct Launch {
    std::string label;
    Kind kind;
    int frames = 0;        // the stream's starting length (ours, floor); 0: default
    bool growOnly = false; // ours: a stream that never shrinks back
};

// What one launch gave. When run leaves early, ok stays false and error says why. latencyMs holds
// the presses that were heard and pressMs one entry for each press, so their lengths differ when a
// press stayed silent.
struct LaunchResult {
    bool ok = false;
    std::string error;
    std::vector<double> latencyMs;
    // By press, in order; NaN where no onset was found.
    std::vector<double> pressMs;
    // Stays -1 when the first press had no onset, and Totals then leaves it out.
    double firstKeyMs = -1;
    Gaps notes;
    Gaps changes;                               // while the instrument was changed (ours)
    int notesInStalls = 0, changesInStalls = 0; // gaps during a machine stall
    // Counted over the whole launch, start-up included, and per processor: one stop that hits two
    // processors adds two.
    int stalls = 0;
    std::vector<double> clickToSoundMs;
    MemoryUse atStart, atEnd;
    std::vector<double> notePeaks;
    // Stays -1 for programs that play no chord, so it cannot win the maximum in Totals.
    double chordPeak = -1;
    double pitchHz = 0; // the notes' median: every program should play middle C
    std::string server;
};

// Every white key of the upper row, pressed together.
const std::vector<std::string> chordKeys{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"};
// Instruments chosen while a note is held, then with a note right after.
const int heldChanges[] = {19, 40, 73, 56};
const int playedChanges[] = {24, 48, 68, 11};
// Pixels from the top left corner of the main window's client area. choose clicks there to open
// the grid, so a change to the program's layout has to be followed here.
constexpr int displayX = 188, displayY = 95; // the instrument display
// Eight columns of sixteen make 128 cells, one for each General MIDI program, numbered down each
// column first.
constexpr int gridColumns = 8, gridRows = 16;

// Runs one launch at a time. It keeps references to the options and the desk, so both must outlive
// it. No measurement is carried from one launch to the next: each result is returned by value.
class Bench {
  public:
    Bench(const Options& o, Desk& desk) : o_(o), desk_(desk) {}

    // Records the sink while the program starts and plays, and notes the monotonic time of each
    // key. After the program has ended, rec.frameAt turns those times into places in the
    // recording, and the sound is searched from there. A program that does not start or shows no
    // window ends the launch early, with error set.
    LaunchResult run(const Launch& l)
    {
        LaunchResult r;
        MonitorRecorder rec;
        if (!rec.start("bench.monitor", r.error))
            return r;
        StallProbe probe;
        // Watches from before the program starts until after it has ended, so that stalls during
        // the start and the exit are on record too.
        probe.start();
        sleepMs(300);
        if (!rec.realtime())
            std::fprintf(stderr, "(the recorder runs without real-time priority)\n");

        std::unique_ptr<ChildProcess> child;
        FloorSynth floor;
        // Declared after floor so that it is destroyed first on an early return: its thread must
        // have ended before the synth it writes to goes away.
        std::unique_ptr<FloorWindow> floorWindow;
        pid_t pid = -1;
        Window target = 0;
        std::string key = "r";
        std::string log = o_.work + "/" + l.label + ".log";
        // Makes a plain file name of the label: "VMPK (FluidSynth)" becomes "VMPK__FluidSynth_".
        for (char& c : log)
            if (c == ' ' || c == '(' || c == ')')
                c = '_';

        if (l.kind == Kind::Ours || l.kind == Kind::OursSdl) {
            // Empty strings remove a variable, so a plain Ours launch gets the program's default
            // driver, and frames of 0 its default length. The two JACK variables keep the JACK
            // library from starting a server and name one that is not expected to exist.
            setEnv({{"SDL_AUDIODRIVER", l.kind == Kind::OursSdl ? "pulseaudio" : ""},
                    {"KELVARA_AUDIO_FRAMES", l.frames ? std::to_string(l.frames) : ""},
                    {"KELVARA_AUDIO_GROW_ONLY", l.growOnly ? "1" : ""},
                    {"HOME", o_.work + "/home-ours"},
                    {"JACK_NO_START_SERVER", "1"},
                    {"JACK_DEFAULT_SERVER", "kelvara-synth-bench-absent"}});
            child = std::make_unique<ChildProcess>();
            if (!child->start({o_.program}, logTo(log))) {
                r.error = "could not start " + o_.program;
                return r;
            }
            pid = child->pid();
            // The main window: the splash (540 wide) is gone once it shows.
            target = desk_.x.waitForLargestWindow(pid, 900, 20000);
        } else if (l.kind == Kind::Windows || l.kind == Kind::WindowsFloor) {
            setEnv({{"SDL_AUDIODRIVER", ""}, {"KELVARA_AUDIO_FRAMES", ""}});
            child = std::make_unique<ChildProcess>();
            const std::string& exe = l.kind == Kind::Windows ? o_.windowsProgram : o_.windowsFloor;
            if (!child->start({"wine", exe}, logTo(log))) {
                r.error = "could not start wine " + exe;
                return r;
            }
            pid = child->pid();
            // The floor's window is created 400 wide, so the 900 that suits a main window would
            // not match it, while 300 does. The wait is also longer than for the native programs.
            target = desk_.x.waitForLargestWindow(pid, l.kind == Kind::Windows ? 900 : 300, 30000);
            sleepMs(1500); // Wine's first connection to the server, and a settled stream
        } else if (l.kind == Kind::Peer) {
            setEnv({{"HOME", o_.peerHome},
                    {"SDL_AUDIODRIVER", ""},
                    {"KELVARA_AUDIO_FRAMES", ""},
                    {"KELVARA_AUDIO_GROW_ONLY", ""}});
            child = std::make_unique<ChildProcess>();
            if (!child->start({"vmpk"}, logTo(log))) {
                r.error = "could not start vmpk";
                return r;
            }
            pid = child->pid();
            target = desk_.x.waitForLargestWindow(pid, 900, 20000);
            sleepMs(2000); // its SoundFont loads after the window shows
            key = o_.peerKey;
        } else {
            // A launch that names no length gets 512 frames.
            if (!floor.start(o_, l.frames ? l.frames : 512)) {
                r.error = "could not start fluidsynth";
                return r;
            }
            // Memory is read from fluidsynth's process, although the window that takes the keys
            // belongs to this harness.
            pid = floor.pid();
            sleepMs(2500); // the SoundFont, then the stream
            floorWindow = std::make_unique<FloorWindow>();
            if (!floorWindow->open(floor)) {
                r.error = "no floor window";
                return r;
            }
            sleepMs(300);
            target = floorWindow->window();
        }
        if (!target) {
            r.error = "no window";
            return r;
        }
        // XTest keys go to the window that has the focus. A refusal is tried once more after 300
        // ms, which gives the window manager time to finish with a new window.
        if (!desk_.x.focus(target)) {
            sleepMs(300);
            desk_.x.focus(target);
        }
        r.atStart = probe::memoryOf(pid);

        // The notes: the first at once, the rest at uneven intervals so that
        // no key falls at the same place in the stream's period every time.
        struct Press {
            int64_t down;
            int64_t up;
        };
        std::vector<Press> presses;
        for (int n = 0; n < o_.notes; ++n) {
            KeyCode c = desk_.x.keycodeOf(key);
            // Taken just before the event is sent, so the latency covers the X server, the
            // program, its stream and the sound server.
            int64_t down = monotonicNs();
            desk_.x.keyCode(c, true);
            sleepMs(150);
            desk_.x.keyCode(c, false);
            presses.push_back({down, monotonicNs()});
            // 37 and 41 have no common factor, so the added part goes through 0 to 40 ms without
            // repeating for 41 presses: 0, 37, 33, 29 and so on. With the 150 ms hold, keys come
            // about 380 to 420 ms apart.
            sleepMs(230 + (n * 37) % 41);
        }
        sleepMs(400);
        // Bounds the search for the last press, which has no next key to end it.
        int64_t notesEnd = monotonicNs();

        int64_t chordDown = 0, chordEnd = 0;
        std::vector<std::pair<int64_t, int64_t>> clicks; // click, key after it
        int64_t changesFrom = 0, changesTo = 0;
        if (l.kind == Kind::Ours || l.kind == Kind::OursSdl) {
            chordDown = monotonicNs();
            for (auto& k : chordKeys)
                desk_.x.keyCode(desk_.x.keycodeOf(k), true);
            sleepMs(1000);
            for (auto& k : chordKeys)
                desk_.x.keyCode(desk_.x.keycodeOf(k), false);
            sleepMs(500);
            // Half a second after the release, so the peak is taken over the chord's attack, its
            // hold and the start of its decay.
            chordEnd = monotonicNs();
            changesFrom = monotonicNs();
            changeInstruments(pid, target, clicks);
            changesTo = monotonicNs();
        }
        // Asked while the program still runs: its stream and its memory figures are gone once it
        // has exited.
        r.server = serverView(o_);
        r.atEnd = probe::memoryOf(pid);

        if (child) {
            // Escape lets our programs and the bare WASAPI window close by themselves, and
            // child->stop follows if they do not exit in time. The peer is stopped directly. A
            // Floor launch has no child and is ended by floor.stop below.
            if (l.kind != Kind::Peer) {
                desk_.tap("Escape", 30);
                if (!child->waitExit(5000))
                    child->stop(2000);
            } else {
                child->stop(3000);
            }
        }
        // The window goes first: its destructor joins the thread that writes to the synth, so
        // nothing can be sent while stop closes the pipe.
        floorWindow.reset();
        floor.stop();
        sleepMs(200);
        rec.stop();
        // stop joins the probe's threads, so the lists read from here on are final.
        probe.stop();
        const std::vector<std::pair<int64_t, int64_t>> stalls = probe.stalls();
        if (getenv("BENCH_DEBUG")) {
            fprintf(stderr, "LAUNCH %s\n", l.label.c_str());
            for (auto& [a, b] : stalls)
                fprintf(stderr, "STALL %.1f-%.1f\n", a / 1e6, b / 1e6);
            // hiccups also holds the stalls printed above; the same limit that made them stalls
            // leaves them out here.
            for (auto& [a, b] : probe.hiccups())
                if (b - a <= StallProbe::thresholdNs)
                    fprintf(stderr, "HICCUP %.1f-%.1f (%.1f ms)\n", a / 1e6, b / 1e6, (b - a) / 1e6);
        }
        r.stalls = static_cast<int>(stalls.size());
        // A gap is the machine's when it lies within a stall, give or take the
        // longest stream measured (the server catches up after one).
        auto inStall = [&](const std::pair<int64_t, int64_t>& run) {
            for (auto& [from, to] : stalls) {
                // run is a first frame and a length, and an overlap with the widened stall is
                // enough. At 48 kHz a stall over frames 48000 to 50400 covers 43200 to 55200, so a
                // gap of 64 frames that starts at 55000 is the machine's.
                double a = rec.frameAt(from) - rate / 10.0, b = rec.frameAt(to) + rate / 10.0;
                if (run.first + run.second >= a && run.first <= b)
                    return true;
            }
            return false;
        };
        // Left and right samples alternate, so frame f has its left sample at 2 * f.
        std::vector<float> all = rec.frames(0, rec.frameCount());
        std::vector<double> pitches;
        for (size_t i = 0; i < presses.size(); ++i) {
            double k = rec.frameAt(presses[i].down);
            // The search for a note ends at the next key, so that a later note's onset is not
            // credited to a press that stayed silent.
            int64_t end = i + 1 < presses.size() ? static_cast<int64_t>(rec.frameAt(presses[i + 1].down))
                                                 : static_cast<int64_t>(rec.frameAt(notesEnd));
            Onset on = onsetAfter(all, rate, k, end);
            // Entered before the check, so that a silent press keeps its place in pressMs with the
            // NaN left standing.
            r.pressMs.push_back(std::nan(""));
            if (!on.found)
                continue;
            // Frames to milliseconds: at 48 kHz a key at frame 96000 and an onset at 96960 give
            // 960 * 1000 / 48000 = 20 ms.
            r.latencyMs.push_back((static_cast<double>(on.frame) - k) * 1000.0 / rate);
            r.pressMs.back() = r.latencyMs.back();
            r.notePeaks.push_back(on.peak);
            if (i == 0)
                r.firstKeyMs = r.latencyMs.back();
            // The left channel from the onset to the next key, empty if the onset lies at or past
            // the end.
            std::vector<float> left(static_cast<size_t>(end > on.frame ? end - on.frame : 0));
            for (size_t f = 0; f < left.size(); ++f)
                left[f] = all[(static_cast<size_t>(on.frame) + f) * 2];
            double hz = fundamentalHz(left, rate / 50, rate / 10, rate, 40, 2000);
            // A note without a usable pitch is left out instead of pulling the median down.
            if (hz > 0)
                pitches.push_back(hz);
        }
        if (!pitches.empty()) {
            std::sort(pitches.begin(), pitches.end());
            r.pitchHz = pitches[pitches.size() / 2];
        }
        if (!presses.empty()) {
            int64_t from = static_cast<int64_t>(rec.frameAt(presses.front().down));
            r.notes = silenceGaps(all, rate, from, static_cast<int64_t>(rec.frameAt(notesEnd)), gapFrames);
            // These gaps stay in r.notes.count as well; the report subtracts them to get the
            // program's own.
            r.notesInStalls = static_cast<int>(std::count_if(r.notes.runs.begin(), r.notes.runs.end(), inStall));
            if (getenv("BENCH_DEBUG")) {
                // Which note each gap falls in, and how far into it: a gap at
                // the same note in every launch points at the program, not
                // the stream.
                for (auto& run : r.notes.runs) {
                    size_t note = 0;
                    // Moves on while the next key came no later than the gap, so it stops at the
                    // last press before the gap.
                    while (note + 1 < presses.size() && rec.frameAt(presses[note + 1].down) <= run.first)
                        ++note;
                    // Milliseconds since that key. Added to the key's own time they put the gap on
                    // the monotonic clock, so the line can be matched with the STALL and HICCUP
                    // lines.
                    double after = (run.first - rec.frameAt(presses[note].down)) * 1000.0 / rate;
                    fprintf(stderr, "NOTE GAP in note %zu, %.1f ms after its key (at %.1f), %.1f ms long%s\n", note,
                            after, presses[note].down / 1e6 + after, run.second * 1000.0 / rate,
                            inStall(run) ? " (machine stall)" : "");
                }
            }
        }
        // Still 0 for programs that played no chord, whose changes and clicks stay empty.
        if (chordDown) {
            r.chordPeak =
                peakOf(all, static_cast<int64_t>(rec.frameAt(chordDown)), static_cast<int64_t>(rec.frameAt(chordEnd)));
            r.changes = silenceGaps(all, rate, static_cast<int64_t>(rec.frameAt(changesFrom)),
                                    static_cast<int64_t>(rec.frameAt(changesTo)), gapFrames);
            r.changesInStalls = static_cast<int>(std::count_if(r.changes.runs.begin(), r.changes.runs.end(), inStall));
            if (getenv("BENCH_DEBUG")) {
                int64_t T = changesFrom;
                // One known pair of time and frame is enough to turn frames back into monotonic
                // milliseconds, the scale of the CLICK and STALL lines.
                double fT = rec.frameAt(T);
                for (auto& run : r.changes.runs)
                    fprintf(stderr, "GAP at %.1f len %.1f ms\n", T / 1e6 + (run.first - fT) * 1000.0 / rate,
                            run.second * 1000.0 / rate);
                for (auto& [c, k] : clicks)
                    fprintf(stderr, "CLICK %.1f KEY %.1f\n", c / 1e6, k / 1e6);
            }
            for (auto& [click, keyDown] : clicks) {
                double c = rec.frameAt(click);
                // The search starts at the key and ends half a second after the click, but the
                // time counts from the click. At 48 kHz, a click at frame 48000, a key at 48096
                // and an onset at 49056 give 22 ms, including the 2 ms before the key.
                Onset on = onsetAfter(all, rate, rec.frameAt(keyDown), static_cast<int64_t>(c) + rate / 2);
                if (on.found)
                    r.clickToSoundMs.push_back((static_cast<double>(on.frame) - c) * 1000.0 / rate);
            }
        }
        if (getenv("BENCH_DEBUG")) {
            // Every press in order: a stream that grew and shrinks back shows
            // as a step up and a slope down.
            fprintf(stderr, "PRESSES");
            // A silent press prints as nan, so positions in the line still match the press
            // numbers.
            for (double ms : r.pressMs)
                fprintf(stderr, " %.1f", ms);
            fprintf(stderr, "\n");
        }
        // One heard note is enough for the launch to count.
        r.ok = !r.latencyMs.empty();
        if (!r.ok)
            r.error = "no note was heard";
        return r;
    }

  private:
    // Chooses program from the grid; the moment of the click, 0 when the
    // grid did not open.
    int64_t choose(pid_t pid, Window main, int program)
    {
        // Asked for again at each choice, so the click still hits the display if the window has
        // moved.
        auto [mx, my] = desk_.origin(main);
        desk_.click(mx + displayX, my + displayY);
        std::optional<std::tuple<Window, int, int>> grid;
        // Looks every 10 ms, at most 200 times, so a grid that does not open costs about two
        // seconds.
        for (int i = 0; i < 200 && !grid; ++i) {
            sleepMs(10);
            grid = desk_.otherWindow(pid, main);
        }
        if (!grid)
            return 0;
        auto [gw, width, height] = *grid;
        auto [gx, gy] = desk_.origin(gw);
        // One pixel is taken off before the division into cells. Program 40 is in column 40 / 16 =
        // 2 and row 40 % 16 = 8. In a grid 801 wide and 321 high the cells are 100 by 20, so the
        // click lands 250 right of and 170 below the grid's corner.
        const int cellW = (width - 1) / gridColumns, cellH = (height - 1) / gridRows;
        const int cx = gx + (program / gridRows) * cellW + cellW / 2,
                  cy = gy + (program % gridRows) * cellH + cellH / 2;
        desk_.x.moveTo(cx, cy);
        sleepMs(30);
        XTestFakeButtonEvent(desk_.x.display(), 1, True, CurrentTime);
        XFlush(desk_.x.display());
        sleepMs(40);
        // The moment of the release, not of the press, so the 40 ms hold does not count towards
        // the time to the first sound.
        int64_t at = monotonicNs();
        XTestFakeButtonEvent(desk_.x.display(), 1, False, CurrentTime);
        XFlush(desk_.x.display());
        return at;
    }

    // Works in two parts. The first keeps one note sounding across the changes, with 600 ms after
    // each for a disturbance to show. The second plays a short note after each change and fills
    // clicks with the times of the click and the key, which run later turns into clickToSoundMs.
    void changeInstruments(pid_t pid, Window main, std::vector<std::pair<int64_t, int64_t>>& clicks)
    {
        // A note held while the instrument changes four times.
        KeyCode held = desk_.x.keycodeOf("r");
        desk_.x.keyCode(held, true);
        sleepMs(300);
        for (int program : heldChanges) {
            choose(pid, main, program);
            sleepMs(600);
        }
        desk_.x.keyCode(held, false);
        sleepMs(400);
        // Then a note right after each click: how soon a new instrument sounds.
        KeyCode play = desk_.x.keycodeOf("t");
        for (int program : playedChanges) {
            int64_t click = choose(pid, main, program);
            // The grid did not open: there is no click to measure from, so no note is played.
            if (!click)
                continue;
            // The report's text names these 2 ms, so the two must change together.
            sleepMs(2);
            int64_t down = monotonicNs();
            desk_.x.keyCode(play, true);
            sleepMs(300);
            desk_.x.keyCode(play, false);
            clicks.push_back({click, down});
            sleepMs(500);
        }
    }

    const Options& o_;
    Desk& desk_;
};

// ============================================================== report

// The presses of one launch from first to last (1-based, inclusive) that
// sounded.
std::vector<double> pressesOf(const std::vector<double>& pressMs, int first, int last)
{
    // i counts from 0, so presses 31 to 40 are elements 30 to 39. A last beyond the end of the
    // list is cut off there, and silent presses are left out, so fewer than ten values can come
    // back.
    std::vector<double> out;
    for (int i = first - 1; i < last && i < static_cast<int>(pressMs.size()); ++i)
        if (!std::isnan(pressMs[static_cast<size_t>(i)]))
            out.push_back(pressMs[static_cast<size_t>(i)]);
    return out;
}

// What one table row needs, gathered over the launches of one label. The lists pool the single
// values, the counts add up, memory, the longest gaps and the chord's peak keep the largest
// launch, and the pitch keeps the latest.
struct Totals {
    std::vector<double> latencyMs, firstKeyMs, clickMs, notePeaks;
    // Presses 1-10 and the last ten of every launch (31-40 of 40), and each
    // launch's ratio of their medians: a stream that grew after a stall and
    // stays long shows in the late ones.
    std::vector<double> earlyMs, lateMs, lateOverEarly;
    int gaps = 0, changeGaps = 0, launches = 0, presses = 0, gapsInStalls = 0, changeGapsInStalls = 0, stalls = 0;
    int64_t longest = 0, longestChange = 0;
    double anonStartMiB = 0, anonEndMiB = 0, chordPeak = -1, pitchHz = 0;
    std::vector<std::string> server;

    void add(const LaunchResult& r)
    {
        ++launches;
        // Silent presses are included, so the gaps per 120 presses are measured against what was
        // played, not what was heard.
        presses += static_cast<int>(r.pressMs.size());
        latencyMs.insert(latencyMs.end(), r.latencyMs.begin(), r.latencyMs.end());
        const int n = static_cast<int>(r.pressMs.size());
        std::vector<double> early = pressesOf(r.pressMs, 1, 10), late = pressesOf(r.pressMs, n - 9, n);
        earlyMs.insert(earlyMs.end(), early.begin(), early.end());
        lateMs.insert(lateMs.end(), late.begin(), late.end());
        // The ratio is taken within one launch, so a launch that is slower throughout does not
        // distort it. An early median of 20 ms and a late one of 30 ms give 1.5. A launch with no
        // heard press in one of the groups adds no ratio.
        if (!early.empty() && !late.empty())
            lateOverEarly.push_back(summarise(late).medianUs / summarise(early).medianUs);
        if (r.firstKeyMs >= 0)
            firstKeyMs.push_back(r.firstKeyMs);
        clickMs.insert(clickMs.end(), r.clickToSoundMs.begin(), r.clickToSoundMs.end());
        notePeaks.insert(notePeaks.end(), r.notePeaks.begin(), r.notePeaks.end());
        gaps += r.notes.count;
        gapsInStalls += r.notesInStalls;
        changeGapsInStalls += r.changesInStalls;
        stalls += r.stalls;
        longest = std::max(longest, r.notes.longestFrames);
        changeGaps += r.changes.count;
        longestChange = std::max(longestChange, r.changes.longestFrames);
        anonStartMiB = std::max(anonStartMiB, r.atStart.anonKiB / 1024.0);
        anonEndMiB = std::max(anonEndMiB, r.atEnd.anonKiB / 1024.0);
        chordPeak = std::max(chordPeak, r.chordPeak);
        pitchHz = r.pitchHz;
        server.push_back(r.server);
    }
};

// Sorts its own copy, so the caller's list keeps its order. With an even count the upper middle
// value is taken, so 10 and 20 give 20. An empty list gives -1.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printRow(const std::string& label, const Totals& t)
{
    DelaySummary s = summarise(t.latencyMs);
    char gaps[48];
    // With 5 gaps, 2 of them in stalls, and a longest one of 96 frames, this reads "3/5 (2.0 ms)"
    // at 48 kHz. The longest is taken over all gaps, those in stalls included.
    std::snprintf(gaps, sizeof gaps, "%d/%d (%.1f ms)", t.gaps - t.gapsInStalls, t.gaps, t.longest * 1000.0 / rate);
    // The column widths repeat those in printHeader, and the two have to change together.
    std::printf("%-26s %5zu %6.1f %6.1f %6.1f %7.1f  %-18s %6.1f %6.1f %7.1f %6.1f %6d  %s\n", label.c_str(), s.count,
                s.medianUs, s.p95Us, s.maxUs, median(t.firstKeyMs), gaps, t.anonStartMiB, t.anonEndMiB,
                dbfs(median(t.notePeaks)), t.pitchHz, t.stalls, t.server.empty() ? "" : t.server.back().c_str());
}

void printHeader()
{
    std::printf("%-26s %5s %6s %6s %6s %7s  %-18s %6s %6s %7s %6s %6s  %s\n", "program", "notes", "median", "p95",
                "max", "1st key", "gaps (longest)", "anon0", "anon1", "peak", "pitch", "stalls",
                "server: buffer + sink ms");
    std::printf("%-26s %5s %6s %6s %6s %7s  %-18s %6s %6s %7s %6s\n", "", "", "ms", "ms", "ms", "ms", "own/all", "MiB",
                "MiB", "dBFS", "Hz");
}

} // namespace

// Plays the rounds, prints the tables and comparisons, then measures the curve. Exit code 2 means
// bad arguments and 1 that the display could not be opened. A failed launch is reported in the
// text, and the exit code stays 0.
int main(int argc, char** argv)
{
    std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: %s --program PATH --soundfont SF2 --work DIR [--peer-home DIR] [--peer-key K]\n"
                     "       [--server NAME] [--rounds N] [--notes N] [--curve 128,256,...]\n"
                     "       [--windows-program EXE --windows-floor EXE]\n",
                     argv[0]);
        return 2;
    }
    const Options& o = *parsed;
    Desk desk;
    if (!desk.x.open()) {
        std::fprintf(stderr, "%s\n", desk.x.error().c_str());
        return 1;
    }
    Bench bench(o, desk);
    // Latencies are printed by the summary in microseconds' place: kept in ms.
    auto runAndReport = [&](const Launch& l, Totals& into) {
        LaunchResult r = bench.run(l);
        if (!r.ok) {
            // A failed launch leaves the totals untouched, so the tables cover the launches in
            // which at least one note was heard.
            std::printf("  %s: %s\n", l.label.c_str(), r.error.c_str());
            return;
        }
        into.add(r);
        const int n = static_cast<int>(r.pressMs.size());
        DelaySummary early = summarise(pressesOf(r.pressMs, 1, 10)), late = summarise(pressesOf(r.pressMs, n - 9, n)),
                     all = summarise(r.latencyMs);
        std::printf("  %-24s presses 1-10 median %5.1f, %d-%d median %5.1f (%.2fx), p95 %5.1f, max %5.1f ms; "
                    "gaps %d/%d; stalls %d\n",
                    l.label.c_str(), early.medianUs, n - 9, n, late.medianUs,
                    early.medianUs > 0 ? late.medianUs / early.medianUs : 0.0, all.p95Us, all.maxUs,
                    r.notes.count - r.notesInStalls, r.notes.count, r.stalls);
        // Output to a file or pipe is buffered in blocks; flushing shows each launch's line as
        // soon as it has ended.
        std::fflush(stdout);
    };

    std::printf("server: %s; %d rounds of %d notes per program, alternating\n", o.server.c_str(), o.rounds, o.notes);
    // Keyed by the launches' labels. The comparisons below look programs up by the same strings,
    // and operator[] makes an empty entry for an unknown one, so a label changed in one place has
    // to be changed in the others.
    std::map<std::string, Totals> totals;
    // The stream as it shrinks back, and the same stream never shrinking:
    // what the way back costs in gaps, measured side by side.
    const std::string growOnlyLabel = "kelvara-piano never shrinks";
    // These two must stay first, because the rounds below swap places 0 and 1.
    std::vector<Launch> order{{"kelvara-piano", Kind::Ours, 0}, {growOnlyLabel, Kind::Ours, 0, true}};
    if (!o.peerHome.empty())
        order.push_back({"VMPK (FluidSynth)", Kind::Peer, 0});
    order.push_back({"fluidsynth floor (512)", Kind::Floor, 512});
    // The program is judged against its floor, so one path without the other launches neither.
    const bool windows = !o.windowsProgram.empty() && !o.windowsFloor.empty();
    if (windows) {
        order.push_back({"kelvara-piano.exe (Wine)", Kind::Windows, 0});
        order.push_back({"WASAPI floor (Wine)", Kind::WindowsFloor, 0});
    }
    for (int round = 0; round < o.rounds; ++round) {
        // Each of the two goes first in every other round, so that neither
        // always meets the machine right after the peer's or the floor's launch.
        std::vector<Launch> thisRound = order;
        // With three rounds, the first and third start with the stream that shrinks back and the
        // second with the one that never does.
        if (round % 2 == 1)
            std::swap(thisRound[0], thisRound[1]);
        for (const Launch& l : thisRound)
            runAndReport(l, totals[l.label]);
    }

    // The figures in this text restate constants: 0.67 ms is gapFrames at 48 kHz (32 / 48000), 20
    // ms is StallProbe::thresholdNs, and 100 ms is the rate / 10 around a stall in run. A change
    // to one of them needs a change here.
    std::printf(
        "\nonset latency from key-down; 1st key: the first press, as soon as the window shows (median over\n"
        "launches); gaps: runs of >= 0.67 ms of exact zeros inside sound, own/all: those outside a\n"
        "machine stall (a real-time thread of this harness on any processor asleep > 20 ms, within 100 ms) / all;\n"
        "anon0/anon1: RssAnon after start / at the end (largest launch); peak: median note peak;\n"
        "pitch: the notes' median; stalls: machine stalls during the launches\n\n");
    printHeader();
    for (const Launch& l : order)
        printRow(l.label, totals[l.label]);
    std::printf("\npresses 1-10 and the last ten of each launch (all launches together), and each launch's ratio of "
                "their medians:\n");
    for (const Launch& l : order) {
        const Totals& t = totals[l.label];
        // These medians are over the presses of all launches together, so dividing them need not
        // give the ratios printed beside them, which are one per launch.
        DelaySummary early = summarise(t.earlyMs), late = summarise(t.lateMs);
        std::string ratios;
        for (double q : t.lateOverEarly) {
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", q);
            ratios += text;
        }
        std::printf("  %-26s 1-10 median %5.1f p95 %5.1f; last ten median %5.1f p95 %5.1f; late/early:%s\n",
                    l.label.c_str(), early.medianUs, early.p95Us, late.medianUs, late.p95Us, ratios.c_str());
    }
    // std::map keeps its elements in place when others are added, so this reference outlasts the
    // lookups below.
    const Totals& ours = totals["kelvara-piano"];
    std::printf("\nkelvara-piano, instruments changed 4 times while a note is held, %d launches: %d gaps, %d of them "
                "outside machine stalls (longest %.1f ms)\n",
                ours.launches, ours.changeGaps, ours.changeGaps - ours.changeGapsInStalls,
                ours.longestChange * 1000.0 / rate);
    DelaySummary click = summarise(ours.clickMs);
    std::printf("kelvara-piano, click on a new instrument to its first note (key 2 ms after the click): median %.1f, "
                "max %.1f ms (%zu)\n",
                click.medianUs, click.maxUs, click.count);
    std::printf("kelvara-piano, ten-note chord at velocity 100: peak %.1f dBFS\n", dbfs(ours.chordPeak));
    std::printf("\ngaps per 120 presses (own/all, as above):\n");
    for (const Launch& l : order) {
        const Totals& t = totals[l.label];
        // Scaled so that programs with different numbers of successful launches can be compared: 4
        // gaps in 80 presses give 6.0. A program without a successful launch has 0 presses and
        // gets no row.
        if (t.presses > 0)
            std::printf("  %-26s %5.1f / %5.1f  (%d presses)\n", l.label.c_str(),
                        (t.gaps - t.gapsInStalls) * 120.0 / t.presses, t.gaps * 120.0 / t.presses, t.presses);
    }
    if (!o.peerHome.empty()) {
        const Totals& peer = totals["VMPK (FluidSynth)"];
        DelaySummary b = summarise(peer.latencyMs);
        // Sets each of our two streams against the peer; a ratio below 1 means less delay, or less
        // memory, than VMPK.
        for (const std::string& label : {std::string("kelvara-piano"), growOnlyLabel}) {
            const Totals& t = totals[label];
            DelaySummary a = summarise(t.latencyMs);
            // Ratios need heard notes on both sides. The memory divisor is held at 1 MiB or more
            // so that it cannot be 0, and the peaks, being in dB, are subtracted instead of
            // divided.
            if (b.count && a.count)
                std::printf("%s / VMPK: median %.2f, p95 %.2f; RssAnon %.2f; peak %+.1f dB\n", label.c_str(),
                            a.medianUs / b.medianUs, a.p95Us / b.p95Us, t.anonEndMiB / std::max(1.0, peer.anonEndMiB),
                            dbfs(median(t.notePeaks)) - dbfs(median(peer.notePeaks)));
        }
    }

    if (windows) {
        const Totals& exe = totals["kelvara-piano.exe (Wine)"];
        const Totals& floor = totals["WASAPI floor (Wine)"];
        DelaySummary a = summarise(exe.latencyMs), b = summarise(floor.latencyMs), c = summarise(ours.latencyMs);
        // Each counted launch made o.notes presses, and those not heard are the silent ones: 3
        // launches of 40 with 118 heard give 2 of 120.
        const size_t pressed = static_cast<size_t>(exe.launches) * static_cast<size_t>(o.notes);
        if (a.count && b.count && c.count)
            std::printf("kelvara-piano.exe / WASAPI floor, both under Wine: median %.2f (at most 1.2 wanted), p95 "
                        "%.2f; kelvara-piano.exe / kelvara-piano: median %.2f; silent presses of kelvara-piano.exe: "
                        "%zu of %zu\n",
                        a.medianUs / b.medianUs, a.p95Us / b.p95Us, a.medianUs / c.medianUs, pressed - a.count,
                        pressed);
    }

    if (!o.curve.empty()) {
        std::printf("\nlatency curve: one launch each, the stream's starting length in frames\n");
        printHeader();
        for (int frames : o.curve) {
            // Fresh totals for each length, so a row shows a single launch and nothing mixes with
            // the rounds above. A launch that failed still gets its row, with no notes in it.
            Totals a, b, c;
            runAndReport({"ours", Kind::Ours, frames}, a);
            runAndReport({"ours SDL", Kind::OursSdl, frames}, b);
            runAndReport({"floor", Kind::Floor, frames}, c);
            printRow("kelvara-piano " + std::to_string(frames), a);
            printRow("kelvara-piano SDL " + std::to_string(frames), b);
            printRow("fluidsynth " + std::to_string(frames), c);
            std::fflush(stdout);
        }
    }
    return 0;
}
