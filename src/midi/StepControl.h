#pragma once
// StepControl: the process-wide musical time. One tempo and step count for
// the whole program, from which the instrument works out how long one step
// lasts. Constructing an object resets the values to their defaults.
#include "base/Llist.h"
#include "base/TextStream.h"

#include <cstdint>

class StepControlTarget;

class StepControl final : public TextStream {
  public:
    // Beats per minute = 20 + 200 x tempo, tempo clamped to 0..1.
    static inline double tempo = 0.5;
    static inline double shuffle = 0.0; // kept and exchanged; timing ignores it
    static inline int32_t stepsPerBeat = 4;

    // Registered targets, not owned.
    Llist<StepControlTarget*> targets;

    StepControl();
    void exchange() override;

    // The steps per beat in use: 0 or less counts as 1.
    static int32_t effectiveStepsPerBeat();
    static double beatsPerMinute();
    // trunc(60000 / bpm / steps): 125 at the defaults.
    static int32_t stepMs();
};
