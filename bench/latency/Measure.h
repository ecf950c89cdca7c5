#pragma once
// One program measured from its start to its end: start-up to the splash and
// to the main window, idle processor use and wakeups per thread, memory, and
// the key-to-MIDI delays.

#include <cstdint>
#include <string>
#include <vector>

struct MeasureOptions {
    std::string label = "program";
    std::string resultsPath;
    std::string logPath;
    std::string optionsDir;      // where to write options.cfg before the start
    std::string device = "jack"; // "jack": the recorder's input; "mapper": the built-in synthesiser
    bool watchStartup = false;
    int32_t mainWidth = 0; // the main window's size once it is laid out; 0: any window
    int32_t mainHeight = 0;
    int32_t settleMs = 1000;
    int32_t idleSeconds = 10;
    // Idle with the pop-up menu open: the main window's point that opens it
    // (client coordinates) and the sampling time; 0 seconds to skip.
    int32_t menuX = 72, menuY = 29;
    int32_t menuIdleSeconds = 0;
    std::string connectOutput; // a JACK output to connect to the recorder
    std::string keysym = "r";
    int32_t note = 60;
    int32_t presses = 200;
    uint32_t seed = 1;
    std::string quitKeysym; // pressed to end the program; empty: SIGTERM
    int32_t windowWaitMs = 15000;
    std::vector<std::string> command;
};

// Prints the figures and writes them to the results file; 0 when the
// measurement ran to the end (however slow the program was).
int runMeasure(const MeasureOptions& options);
