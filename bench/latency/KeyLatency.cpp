/*
 * Presses and releases one key through the X server and times each until the matching note arrives
 * at the recorder. A round is strictly sequential: wait, drain the recorder, press, await the
 * note-on, hold, release, await the note-off. A note that misses its deadline is counted as missed
 * and the round goes on.
 */
#include "KeyLatency.h"

#include "ChildProcess.h"
#include "MidiRecorder.h"
#include "XSession.h"

#include <random>

namespace {

// Waits for the expected event; everything else that arrives meanwhile is
// counted and dropped.
bool awaitNote(MidiRecorder& recorder, bool on, int32_t note, jack_time_t deadline, MidiEvent& found, int32_t& others)
{
    MidiEvent e;
    while (recorder.next(e, deadline)) {
        bool kindMatches = on ? e.isNoteOn() : e.isNoteOff();
        if (kindMatches && e.data1() == note) {
            found = e;
            return true;
        }
        ++others;
    }
    return false;
}

} // namespace

KeyLatencyResult measureKeyLatency(XSession& desk, MidiRecorder& recorder, const KeyLatencyPlan& plan)
{
    KeyLatencyResult r;
    // Irregular gaps and holds keep the presses from locking onto the phase
    // of the JACK period.
    std::mt19937 random(plan.seed);
    std::uniform_int_distribution<int32_t> gapMs(40, 90);
    std::uniform_int_distribution<int32_t> holdMs(30, 60);
    const jack_time_t timeoutUs = static_cast<jack_time_t>(plan.timeoutMs) * 1000;
    double offsets = 0;

    for (int32_t i = 0; i < plan.warmUps + plan.presses; ++i) {
        bool counted = i >= plan.warmUps;
        sleepMs(gapMs(random));
        // Leftovers of the previous round go now, so a late note is not taken for the answer to
        // this press.
        recorder.drain();

        MidiEvent on;
        // Read before the key is sent, so the cost of sending it is part of the delay.
        jack_time_t down = jack_get_time();
        desk.keyCode(plan.key, true);
        int32_t others = 0;
        bool gotOn = awaitNote(recorder, true, plan.note, down + timeoutUs, on, others);
        sleepMs(holdMs(random));

        MidiEvent off;
        jack_time_t up = jack_get_time();
        desk.keyCode(plan.key, false);
        bool gotOff = awaitNote(recorder, false, plan.note, up + timeoutUs, off, others);
        // Warm-up rounds run in full, release included; just their figures are left out.
        if (!counted)
            continue;

        r.otherEvents += others;
        if (gotOn) {
            r.downUs.push_back(static_cast<double>(on.callbackUs) - static_cast<double>(down));
            // The times are unsigned; converting first lets an event time estimated before the key
            // give a negative delay instead of a huge one.
            r.downEventUs.push_back(static_cast<double>(on.frameUs) - static_cast<double>(down));
            offsets += on.offset;
            // Velocities 100, 100, 90 leave 100, 100, -2 here; it then stays at -2, since no MIDI
            // data byte is negative.
            if (r.velocity == -1)
                r.velocity = on.data2();
            else if (r.velocity != on.data2())
                r.velocity = -2;
        } else {
            ++r.missedOn;
        }
        if (gotOff) {
            r.upUs.push_back(static_cast<double>(off.callbackUs) - static_cast<double>(up));
            r.upEventUs.push_back(static_cast<double>(off.frameUs) - static_cast<double>(up));
        } else {
            ++r.missedOff;
        }
    }
    if (!r.downUs.empty())
        r.meanOnOffset = offsets / static_cast<double>(r.downUs.size());
    return r;
}
