#pragma once
// The shortest road from a key to a MIDI event that this machine allows: one
// plain X window that blocks on its key events and hands each one to a JACK
// MIDI output at once, written at the start of the next cycle. Measured like
// any other program, it shows how much of a program's delay is the X server
// and the JACK period rather than the program.

#include <string>

// Runs until Escape is pressed in its window or the process is terminated.
// keysym plays note 60 at velocity 100 on channel 0.
int runFloorClient(const std::string& keysym);
