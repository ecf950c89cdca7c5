#pragma once
// Two programs' key-to-MIDI figures from the same session side by side, with
// the ratio of ours to the reference, and the machine's floor beside them
// when it was measured.

#include <string>

int printComparison(const std::string& oursPath, const std::string& referencePath, const std::string& floorPath);
