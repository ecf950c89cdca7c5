#pragma once
// The program takes no arguments but the two every installed program answers:
// --help and --version print and end the process before any window or
// device is opened. Anything else is a mistake said in one line.
#include <ostream>

// The exit code when the arguments end the process here (0 for --help and
// --version, 2 for anything else), or -1 to start normally.
int commandLineExit(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
