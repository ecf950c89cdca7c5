/*
 * Holds the latest messages in a ring and folds each one that leaves it into a channel state, so
 * the settings in force before the oldest kept message stay known. dropOldest does this both for
 * record, when the ring is full, and for startNewTake.
 */
#include "midi/MidiCapture.h"

#include "platform/MidiMessage.h"

bool isNoteOnMessage(uint32_t message)
{
    return plat::kindOf(message) == plat::noteOnKind && plat::data2Of(message) > 0;
}

bool isNoteOffMessage(uint32_t message)
{
    return plat::kindOf(message) == plat::noteOffKind ||
           (plat::kindOf(message) == plat::noteOnKind && plat::data2Of(message) == 0);
}

void applyToState(CapturedState& state, uint32_t message)
{
    switch (plat::kindOf(message)) {
    case plat::programKind:
        state.program = plat::data1Of(message);
        break;
    case plat::pitchBendKind:
        // The first data byte holds the low 7 bits: bytes 0 and 64 give 8192, the centre.
        state.pitchBend = plat::data1Of(message) | plat::data2Of(message) << 7;
        break;
    case plat::controllerKind:
        if (plat::data1Of(message) == 7)
            state.volume = plat::data2Of(message);
        else if (plat::data1Of(message) == 64)
            state.sustain = plat::data2Of(message);
        else if (plat::data1Of(message) == 1)
            state.modulation = plat::data2Of(message);
        break;
    default:
        break;
    }
}

// Uninitialised on purpose: the pages are touched only as the ring fills.
MidiCapture::MidiCapture(size_t capacity)
    : ring_(std::make_unique_for_overwrite<CapturedMessage[]>(capacity > 0 ? capacity : 1)),
      capacity_(capacity > 0 ? capacity : 1)
{
}

void MidiCapture::restart(uint32_t now)
{
    first_ = count_ = noteOns_ = 0;
    start_ = now;
    takeStart_ = 0;
    trimmed_ = false;
    before_ = {};
}

void MidiCapture::dropOldest()
{
    // Needs at least one kept message, or count_ would wrap below zero. Lowering noteOns_ here
    // balances the increment in record and keeps hasNotes right.
    const uint32_t message = ring_[first_].message;
    applyToState(before_, message);
    if (isNoteOnMessage(message))
        --noteOns_;
    first_ = (first_ + 1) % capacity_;
    --count_;
}

void MidiCapture::startNewTake(uint32_t now)
{
    // Emptied message by message so that the settings carry over into before_. start_ is left
    // alone: times run on across takes.
    while (count_ > 0)
        dropOldest();
    first_ = 0;
    takeStart_ = elapsed(now);
    trimmed_ = false;
}

MidiCapture& performanceCapture()
{
    static MidiCapture capture(performanceCapacity);
    return capture;
}
