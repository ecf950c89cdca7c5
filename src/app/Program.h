#pragma once
// The process-wide objects of the program, built in their order and torn
// down in the reverse one, and the run of the application over them.
//
// Construction: the blend tables (SpotLight), the control set, Options
// (reads options.cfg), MidiSynth (opens the output device), StyleLibrary
// (reads styles.cfg). Destruction: the style library, the engine (resets
// and closes the device), the options (writes options.cfg once), the rest.
// main() builds one Program; tests build as many as they like, one at a
// time, on the headless backend.
#include "app/MidiSynth.h"
#include "app/Options.h"
#include "gfx/BlendTables.h"
#include "gfx/ScControls.h"
#include "midi/StyleLibrary.h"
#include "platform/Types.h"

extern const AnsiString applicationTitle;

class Program {
  public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Sets the application title and creates the four windows in their order
    // (main, dialog, selector, splash), then tells the windows how to reach
    // the engine.
    void createForms();
    void destroyForms();
    // Shows the main window and pumps messages until it has closed; the
    // main loop itself runs in the main window's timer. Creates the windows
    // first when they do not exist yet.
    void run();

    SpotLight spotLight;
    ScControls controls;
    Options options;
    MidiSynth synth;
    StyleLibrary styles;
};
