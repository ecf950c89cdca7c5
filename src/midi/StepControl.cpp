/*
 * Holds the shared tempo settings and derives the length of a step from them.
 */
#include "midi/StepControl.h"

StepControl::StepControl()
{
    tempo = 0.5;
    shuffle = 0.0;
    stepsPerBeat = 4;
}

void StepControl::exchange()
{
    exchangeDouble("tempo", tempo);
    exchangeDouble("shuffle", shuffle);
    exchangeInt("stepsPerBeat", stepsPerBeat);
}

int32_t StepControl::effectiveStepsPerBeat()
{
    return stepsPerBeat <= 0 ? 1 : stepsPerBeat;
}

double StepControl::beatsPerMinute()
{
    double t = tempo;
    if (!(t >= 0.0)) // also a tempo that is not a number
        t = 0.0;
    if (t > 1.0)
        t = 1.0;
    return 20.0 + 200.0 * t;
}

int32_t StepControl::stepMs()
{
    // Tempo 1 gives 220 beats a minute; with 4 steps a beat, 68.18 is cut to 68 ms. Both divisors
    // are above zero by their clamps.
    return static_cast<int32_t>(60000.0 / beatsPerMinute() / effectiveStepsPerBeat());
}
