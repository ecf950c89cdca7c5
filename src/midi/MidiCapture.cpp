#include "midi/MidiCapture.h"

namespace {

constexpr uint32_t noteOff = 0x80;
constexpr uint32_t noteOn = 0x90;
constexpr uint32_t controller = 0xB0;
constexpr uint32_t programChange = 0xC0;
constexpr uint32_t pitchBend = 0xE0;

uint32_t kind(uint32_t message)
{
    return message & 0xF0;
}
int32_t data1(uint32_t message)
{
    return static_cast<int32_t>((message >> 8) & 0x7F);
}
int32_t data2(uint32_t message)
{
    return static_cast<int32_t>((message >> 16) & 0x7F);
}

} // namespace

bool isNoteOnMessage(uint32_t message)
{
    return kind(message) == noteOn && data2(message) > 0;
}

bool isNoteOffMessage(uint32_t message)
{
    return kind(message) == noteOff || (kind(message) == noteOn && data2(message) == 0);
}

void applyToState(CapturedState& state, uint32_t message)
{
    switch (kind(message)) {
    case programChange:
        state.program = data1(message);
        break;
    case pitchBend:
        state.pitchBend = data1(message) | data2(message) << 7;
        break;
    case controller:
        if (data1(message) == 7)
            state.volume = data2(message);
        else if (data1(message) == 64)
            state.sustain = data2(message);
        else if (data1(message) == 1)
            state.modulation = data2(message);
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
    const uint32_t message = ring_[first_].message;
    applyToState(before_, message);
    if (isNoteOnMessage(message))
        --noteOns_;
    first_ = (first_ + 1) % capacity_;
    --count_;
}

void MidiCapture::startNewTake(uint32_t now)
{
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
