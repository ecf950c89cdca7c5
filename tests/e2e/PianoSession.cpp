/*
 * Drives one run of the program as a person at the screen would. The constructor lays out a
 * temporary folder and sets programFolder, which ready() tests, only once the binary is copied.
 * start launches the child into that layout, then waitForMainWindow finds its window by process id
 * and keeps the place in main. clickAt and moveAt add main's corner to their positions, so they
 * need that wait first.
 */
#include "PianoSession.h"

#include <RtMidi.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

const char* programPath()
{
    return KELVARA_PROGRAM_PATH;
}
const char* snapshotPath()
{
    return KELVARA_SNAPSHOT_PATH;
}

PianoSession::PianoSession(int scale) : scale(scale), x(true, 1280 * scale, 1024 * scale)
{
    if (dir.path().empty())
        return;
    std::error_code ec;
    fs::path app = fs::path(dir.path()) / "app";
    fs::path built = fs::path(programPath()).parent_path();
    fs::create_directories(app, ec);
    fs::create_directories(fs::path(dir.path()) / "home", ec);
    // Only this copy decides success: if it fails, programFolder stays empty and ready() is false.
    // Errors from the two copies below are ignored.
    fs::copy_file(programPath(), app / "kelvara-piano", ec);
    if (ec)
        return;
    // What the build puts beside the program: the help page and the styles.
    fs::copy(built / "Help", app / "Help", fs::copy_options::recursive, ec);
    fs::copy_file(built / "styles.cfg", app / "styles.cfg", ec);
    programFolder = app.string();
    home = (fs::path(dir.path()) / "home").string();
    // The pointer rests where it touches nothing of the program.
    x.moveTo(1, 1);
}

void PianoSession::writeOptions(int device, bool labels, bool white)
{
    std::string text = "<Kelvara Options>\r\nmidiDevice=" + std::to_string(device) +
                       "\r\nshowKeyAssignment=" + (labels ? "true" : "false") +
                       "\r\nwhiteModel=" + (white ? "true" : "false") + "\r\n</Kelvara Options>\r\n";
    TempFolder::write(programFolder + "/options.cfg", text);
}

std::string PianoSession::options() const
{
    return TempFolder::read(programFolder + "/options.cfg");
}

bool PianoSession::start(const std::map<std::string, std::string>& env, const std::string& exe,
                         std::optional<uid_t> uid, const std::vector<std::string>& launcher)
{
    ChildOptions o;
    o.env = env;
    // Set after the caller's map is copied, so these three win over entries of the same name in
    // env.
    o.env["DISPLAY"] = x.displayName();
    o.env["HOME"] = home;
    o.env["JACK_NO_START_SERVER"] = "1";
    o.unset = {"XDG_CONFIG_HOME", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GDK_SCALE"};
    // The scale comes from the test's own display unless the test sets it.
    if (!env.count("KELVARA_SCALE"))
        o.unset.push_back("KELVARA_SCALE");
    o.workingFolder = dir.path();
    o.stdoutFile = dir.file("stdout.txt");
    o.stderrFile = dir.file("stderr.txt");
    if (uid) {
        o.uid = *uid;
        o.gid = static_cast<gid_t>(*uid);
    }
    std::vector<std::string> argv = launcher;
    // The program goes last, after the launcher's own words. Windows are looked up by this child's
    // pid, so a launcher has to become the program, not fork it.
    argv.push_back(exe.empty() ? programFolder + "/kelvara-piano" : exe);
    program = std::make_unique<ChildProcess>(argv, o);
    return program->started();
}

bool PianoSession::waitForMainWindow(int timeoutMs)
{
    // At scale 2 this is 1960 by 580, and the splash below is 1080 by 540.
    const int width = mainWidth * scale, height = mainHeight * scale;
    std::optional<WindowInfo> w = x.waitForWindow(program->pid(), width, height, timeoutMs);
    if (!w)
        return false;
    if (!waitUntil([&] { return x.windowGone(program->pid(), 540 * scale, 270 * scale); }, 5000, 20))
        return false;
    // The window is sized and then centred: wait until it stays put, and
    // give the first paint a moment to reach the screen.
    int still = 0;
    waitUntil(
        [&] {
            std::optional<WindowInfo> now = x.waitForWindow(program->pid(), width, height, 0);
            // Ten unchanged polls in a row, 20 ms apart, count as settled. A move or a missing
            // window restarts the count, and w follows a move so that the next poll compares with
            // the new place.
            if (now && now->x == w->x && now->y == w->y)
                ++still;
            else
                still = 0;
            if (now)
                w = now;
            return still >= 10;
        },
        5000, 20);
    main = *w;
    // Keys go where the focus is: to this window once the splash has gone.
    bool focused = waitUntil([&] { return x.focusedWindow() == main.id; }, 3000, 10);
    sleepMs(100);
    return still >= 10 && focused;
}

std::optional<WindowInfo> PianoSession::waitForPopup(int timeoutMs)
{
    std::optional<WindowInfo> found;
    waitUntil(
        [&] {
            // Both width and height must differ from the main window's: at scale 1 a window 980
            // wide is passed over whatever its height.
            for (const WindowInfo& w : x.windowsOf(program->pid()))
                if (w.viewable && w.width != mainWidth * scale && w.height != mainHeight * scale) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeoutMs, 10);
    return found;
}

void PianoSession::clickAt(int cx, int cy, int button)
{
    // Uses the place stored by waitForMainWindow, not a fresh lookup. With the window at 150, 400,
    // a click at 300, 260 lands on 450, 660.
    x.click(main.x + cx, main.y + cy, button);
}
void PianoSession::moveAt(int cx, int cy)
{
    x.moveTo(main.x + cx, main.y + cy);
}

std::optional<int> PianoSession::quitWithEsc()
{
    x.tap(XK_Escape);
    return program->waitExit(8000);
}

std::string PianoSession::output() const
{
    return TempFolder::read(dir.file("stdout.txt")) + TempFolder::read(dir.file("stderr.txt"));
}

// The devices the program lists ahead of JACK's: the ALSA sequencer's ports.
int alsaPortsAhead()
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return 0;
    try {
        RtMidiOut out(RtMidi::LINUX_ALSA, "kelvara-e2e-probe");
        // The count doubles as the index of JACK's first device: two ALSA ports take 0 and 1, so
        // JACK's begin at 2.
        return static_cast<int>(out.getPortCount());
    } catch (...) {
        return 0;
    }
}

std::vector<std::string> pedalUpOnEveryChannel()
{
    std::vector<std::string> out;
    for (int ch = 0; ch < 16; ++ch) {
        char text[16];
        // Controller 0x40 is the sustain pedal and 00 releases it. Channel 10 gives "ba 40 00",
        // the same text form MidiRecorder keeps.
        std::snprintf(text, sizeof text, "b%x 40 00", ch);
        out.push_back(text);
    }
    return out;
}
