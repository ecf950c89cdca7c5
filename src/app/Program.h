#pragma once
// The process-wide objects of the program, built in their order and torn
// down in the reverse one, and the run of the application over them.
//
// Construction: the state the drawn controls share (current for exactly the
// program's lifetime), the control set, Options (reads options.cfg),
// MidiSynth (opens the output device), StyleLibrary (reads styles.cfg); the
// blend tables exist before, built during static start-up. Destruction: the
// style library, the engine (resets and closes the device), the options
// (writes options.cfg once), the rest.
// main() builds one Program; tests build as many as they like, one at a
// time, on the headless backend.
//
// The real start comes splash first: the splash is put on the screen right
// after the options are read, before the engine opens the output device
// (a JACK client takes a tenth of a second to join its server), and the main
// window is shown only when the splash has gone and its layout is built.
#include "app/MidiSynth.h"
#include "app/Options.h"
#include "gfx/ControlContext.h"
#include "gfx/ScControls.h"
#include "midi/StyleLibrary.h"
#include "platform/Types.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/WindowsHost.h"

#include <memory>

class TFmain;
class TFdialog;
class TFselector;
class TFfreeAppsSplashScreen;

#include <functional>

extern const AnsiString applicationTitle;

// Runs the application; an exception that escapes it is shown to the user
// in a message box (where there is a display) and written to the error
// stream, and the call then returns as at a normal end, so the caller's
// objects are destroyed and the options saved. An exception that carries no
// message of ours shows an empty one.
void runShowingFailures(const std::function<void()>& run);

class Program {
  public:
    enum class Start {
        Quiet,       // the windows come with run(), the splash 100 ms after the main window
        SplashFirst, // the splash is up before the device opens
    };
    // pictureAhead: the splash's picture drawn before the program (may be
    // null); its first timed showing shows it.
    explicit Program(Start start = Start::Quiet, std::unique_ptr<SplashPicture> pictureAhead = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Sets the application title and creates the four windows in their order
    // (main, dialog, selector, splash), each with the program as its host.
    void createForms();
    void destroyForms();
    // Shows the main window and pumps messages until it has closed; the
    // main loop itself runs in the main window's timer. Creates the windows
    // first when they do not exist yet.
    void run();

  private:
    // First made and last gone: controls are made and drawn from here on.
    SharedControlState controlState_;

    // The four windows, owned here; Fmain, Fdialog, Fselector and
    // FfreeAppsSplashScreen name them while they live.
    struct Forms {
        std::unique_ptr<TFmain> main;
        std::unique_ptr<TFdialog> dialog;
        std::unique_ptr<TFselector> selector;
        std::unique_ptr<TFfreeAppsSplashScreen> splash;
    };
    Forms forms_;

    // What the secondary windows ask of the engine and the main window.
    class Host final : public WindowsHost {
      public:
        explicit Host(Program& program) : program_(program) {}
        void poll() override;
        uint32_t waitLimit() override;
        void selectorChose(void* target, int32_t index) override;
        void mainKeyUp(uint16_t& key, plat::ShiftState shift) override;
        bool mainClosing() override;
        bool whiteModel() override;
        plat::Form* mainForm() override;

      private:
        Program& program_;
    };
    Host host_{*this};

    // Handed to the splash when it is made.
    std::unique_ptr<SplashPicture> pictureAhead_;

  public:
    ScControls controls;
    Options options;

  private:
    // Between the options and the engine, so it runs in that order.
    struct EarlySplash {
        EarlySplash(bool show, Program& program);
        ~EarlySplash();
        EarlySplash(const EarlySplash&) = delete;
        EarlySplash& operator=(const EarlySplash&) = delete;
        bool shown = false;
    };
    EarlySplash earlySplash_;

  public:
    MidiSynth synth;
    StyleLibrary styles;
};
