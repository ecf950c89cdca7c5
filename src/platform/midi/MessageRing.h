#pragma once
// MIDI messages of any length up to 255 bytes through a byte ring between a
// JACK cycle and the rest: each as its length, then its bytes, pushed whole,
// so that the other side finds a message complete or not at all.
#include "base/SpscRing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t longestRingMessage = 255;

// Producer: false when the message is empty, too long, or does not fit.
inline bool pushMessage(SpscRing<uint8_t>& ring, const uint8_t* bytes, size_t count)
{
    if (count == 0 || count > longestRingMessage)
        return false;
    uint8_t record[1 + longestRingMessage];
    record[0] = static_cast<uint8_t>(count);
    std::memcpy(record + 1, bytes, count);
    return ring.pushAll(record, count + 1);
}

// Consumer: the oldest message copied into out (room for
// longestRingMessage bytes), left in the ring; its length, 0 when there is
// none. dropMessage then takes it.
inline size_t peekMessage(const SpscRing<uint8_t>& ring, uint8_t* out)
{
    uint8_t length = 0;
    if (!ring.peek(length))
        return 0;
    for (size_t i = 0; i < length; ++i)
        ring.peekAt(1 + i, out[i]);
    return length;
}

inline void dropMessage(SpscRing<uint8_t>& ring, size_t length)
{
    ring.drop(1 + length);
}
