#pragma once
// MIDI in -> MIDI out through a program on the JACK server: a sender of ours
// plays notes into the program's input at random moments and a recorder
// takes what its output sends, both stamped on JACK's clock, so that the
// delay the program adds is read as one number per note. Also a burst: many
// notes in a short time, every one of which must come out, in order.
//
// The floor beside it is the least a program with a thread of its own between
// input and output can do: JACK callback -> ring buffer -> thread -> ring
// buffer -> the output in the next callback.

#include <cstdint>
#include <string>

struct ThroughOptions {
    std::string label;
    std::string resultsPath;
    std::string input;  // the program's input port ("Kelvara Piano:MIDI in")
    std::string output; // the program's output port ("Kelvara Piano:MIDI out")
    int32_t notes = 1000;
    int32_t burst = 0;      // notes in the burst, 0 for none
    int32_t burstMs = 1000; // over this long
    uint32_t seed = 1;
    // The program's process and main window, for idle wakeups and the
    // picture after the burst; 0 / empty for none.
    int32_t pid = 0;
    int32_t idleSeconds = 0;
    int32_t windowWidth = 0, windowHeight = 0;
    // The keyboard's area in the window (client pixels) that must look as it
    // did before the burst once the burst is over.
    int32_t keysX = 38, keysY = 141, keysWidth = 904, keysHeight = 135;
};

int runThrough(const ThroughOptions& o);

// The floor client: "midi-floor:in" -> "midi-floor:out". Runs until SIGTERM.
int runMidiFloor();
