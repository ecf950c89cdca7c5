#pragma once
// Key presses into the X server, and the time until the matching MIDI event
// reaches the recorder, on JACK's clock throughout.

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

class MidiRecorder;
class XSession;

struct KeyLatencyPlan {
    KeyCode key = 0;
    int32_t note = 60;
    int32_t presses = 200;
    int32_t warmUps = 5;      // presses before the counted ones, not recorded
    int32_t timeoutMs = 1000; // longest wait for a note
    uint32_t seed = 1;
};

struct KeyLatencyResult {
    // Key event to the recorder's process callback that had the MIDI event.
    std::vector<double> downUs;
    std::vector<double> upUs;
    // Key event to the MIDI event's place in the JACK timeline. JACK derives
    // it from its estimate of when each cycle began, which on the dummy
    // driver under load wanders by milliseconds against the clock itself.
    std::vector<double> downEventUs;
    std::vector<double> upEventUs;
    double meanOnOffset = 0; // frames into the cycle, of the note-ons
    int32_t missedOn = 0;
    int32_t missedOff = 0;
    int32_t otherEvents = 0; // anything that was not the expected note on or off
    int32_t velocity = -1;   // of the note-ons; -2 when they differed
};

KeyLatencyResult measureKeyLatency(XSession& desk, MidiRecorder& recorder, const KeyLatencyPlan& plan);
