#pragma once
// The recorded MIDI traffic of the headless device as short readable lines,
// so a test can compare a whole exchange at once:
//   "open 0", "reset 0", "close 0", "90 18 64" (status, data 1, data 2 in hex),
// and with times: "250: 90 18 00".
#include "platform/headless/Headless.h"

#include <cstdio>
#include <string>
#include <vector>

inline std::string describe(const headless::MidiRecord& r, bool withTime)
{
    char text[64];
    switch (r.op) {
    case headless::MidiOp::Open:
        std::snprintf(text, sizeof text, "open %d", r.device);
        break;
    case headless::MidiOp::Reset:
        std::snprintf(text, sizeof text, "reset %d", r.device);
        break;
    case headless::MidiOp::Close:
        std::snprintf(text, sizeof text, "close %d", r.device);
        break;
    case headless::MidiOp::Short:
        std::snprintf(text, sizeof text, "%02X %02X %02X", r.status(), r.data1(), r.data2());
        break;
    }
    if (!withTime)
        return text;
    return std::to_string(r.time) + ": " + text;
}

inline std::vector<std::string> midiLines(bool withTime = false)
{
    std::vector<std::string> lines;
    for (const headless::MidiRecord& r : headless::midiLog())
        lines.push_back(describe(r, withTime));
    return lines;
}

using Lines = std::vector<std::string>;
