#pragma once
// One run of the real program under a display of the test's own: a program
// folder with the program and its run-time files copied in (so options.cfg
// lands there), a home folder, the program's output in files, and the
// main window found on the screen.
#include "ChildProcess.h"
#include "XSession.h"
#include "support/TempFolder.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The main window's size after start-up.
constexpr int mainWidth = 980;
constexpr int mainHeight = 290;

class PianoSession {
  public:
    // scale: the pixel scale the program is expected to run at; the screen
    // is that many times larger too, and every window size expected of the
    // program is scaled.
    explicit PianoSession(int scale = 1);
    bool ready() const { return x.ready() && !programFolder.empty(); }

    void writeOptions(int device, bool labels, bool white);
    std::string options() const;
    // Starts program (the copy in programFolder when empty) with the
    // display and a home folder of our own plus env; through launcher (a
    // command that runs the program given as its last argument in the same
    // process) when one is given.
    bool start(const std::map<std::string, std::string>& env, const std::string& program = "",
               std::optional<uid_t> uid = std::nullopt, const std::vector<std::string>& launcher = {});
    // The main window at its full size, and the splash gone.
    bool waitForMainWindow(int timeoutMs = 15000);
    // A pop-up of the program (menu or grid) on the screen.
    std::optional<WindowInfo> waitForPopup(int timeoutMs);
    // At a position in the main window, in screen pixels from its corner.
    void clickAt(int clientX, int clientY, int button = 1);
    void moveAt(int clientX, int clientY);
    // Esc, then the exit code within a few seconds.
    std::optional<int> quitWithEsc();
    std::string output() const;

    int scale = 1;
    XSession x;
    TempFolder dir{"piano"};
    std::string programFolder;
    std::string home;
    std::unique_ptr<ChildProcess> program;
    WindowInfo main;
};

// What a device reset sends after its note-offs, as the recorder writes it.
std::vector<std::string> pedalUpOnEveryChannel();

// The devices the program lists ahead of JACK's: the ALSA sequencer's ports.
int alsaPortsAhead();

// Where the build put the program, its headless snapshot tool and itself.
const char* programPath();
const char* snapshotPath();
