#pragma once
// One MIDI message as every part of the program holds it: one word,
// status | data1 << 8 | data2 << 16 (winmm's short message), which the
// output devices take and the input delivers. Here alone are its length by
// status, its unpacking, the filter of what input passes on, and the reading
// of a byte stream into such words. Plain code, no system calls: the engine,
// the devices of every backend and the synthesisers include it alike.
//
//   messageLength      bytes of a message by its status byte
//   statusOf ... data2Of, packMessage, bytesOf
//   isChannelMessage   what input passes on: channel messages alone
//   MidiStreamReader   bytes as a port delivers them into whole messages
#include <cstddef>
#include <cstdint>

namespace plat {

// The kinds of channel message: the status byte's high nibble.
constexpr uint8_t noteOffKind = 0x80;
constexpr uint8_t noteOnKind = 0x90;
constexpr uint8_t keyPressureKind = 0xA0;
constexpr uint8_t controllerKind = 0xB0;
constexpr uint8_t programKind = 0xC0;
constexpr uint8_t channelPressureKind = 0xD0;
constexpr uint8_t pitchBendKind = 0xE0;

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
// 0xF8 and above (clock, active sensing, ...) may stand anywhere in a stream,
// even between a message's bytes, and belong to no message around them.
constexpr uint8_t firstRealTime = 0xF8;

// Bytes in the message that this status byte begins; 0 for a data byte and
// for a system-exclusive message, which has no fixed length and never fits
// one word.
constexpr size_t messageLength(uint8_t status)
{
    if (status < 0x80 || status == sysExStart || status == sysExEnd)
        return 0;
    if (status < 0xF0)
        return (status & 0xF0) == programKind || (status & 0xF0) == channelPressureKind ? 2 : 3;
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    default:
        return 1;
    }
}

constexpr bool isChannelMessage(uint8_t status)
{
    return status >= 0x80 && status < 0xF0;
}

constexpr uint8_t statusOf(uint32_t message)
{
    return static_cast<uint8_t>(message & 0xFF);
}
// A channel message's kind (noteOnKind, ...) and channel 0-15.
constexpr uint8_t kindOf(uint32_t message)
{
    return static_cast<uint8_t>(message & 0xF0);
}
constexpr uint8_t channelOf(uint32_t message)
{
    return static_cast<uint8_t>(message & 0x0F);
}
// Data bytes are seven bits; a stray high bit is not part of them.
constexpr uint8_t data1Of(uint32_t message)
{
    return static_cast<uint8_t>((message >> 8) & 0x7F);
}
constexpr uint8_t data2Of(uint32_t message)
{
    return static_cast<uint8_t>((message >> 16) & 0x7F);
}

constexpr uint32_t packMessage(uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0)
{
    return status | static_cast<uint32_t>(data1 & 0x7F) << 8 | static_cast<uint32_t>(data2 & 0x7F) << 16;
}

// The message as the bytes a stream port sends; their count (0: nothing to
// send).
constexpr size_t bytesOf(uint32_t message, uint8_t (&bytes)[3])
{
    bytes[0] = statusOf(message);
    bytes[1] = data1Of(message);
    bytes[2] = data2Of(message);
    return messageLength(bytes[0]);
}

// Reads what a port delivers, byte by byte, into whole messages: running
// status (data bytes that repeat the last channel message's status), real-time
// bytes between the bytes of another message, system-exclusive messages
// (passed over whole: nothing of the program uses them) and stray data bytes
// (dropped). One reader per source: its state is that source's stream.
// No allocation, no lock: fit for a real-time thread.
class MidiStreamReader {
  public:
    // Takes the next byte; true when it ends a message, which is then in
    // message.
    bool feed(uint8_t byte, uint32_t& message)
    {
        if (byte >= firstRealTime) {
            message = byte;
            return true;
        }
        if (byte >= 0x80) {
            // A system message ends running status; a channel message sets it.
            status_ = byte == sysExStart || byte == sysExEnd ? 0 : byte;
            running_ = isChannelMessage(byte);
            count_ = 0;
            if (messageLength(byte) != 1)
                return false;
            status_ = 0;
            message = byte;
            return true;
        }
        if (status_ == 0)
            return false;
        data_[count_++] = byte;
        if (count_ + 1 < messageLength(status_))
            return false;
        message = packMessage(status_, data_[0], count_ > 1 ? data_[1] : 0);
        count_ = 0;
        if (!running_)
            status_ = 0;
        return true;
    }

  private:
    uint8_t status_ = 0; // of the message being read; 0: none (in SysEx, or after a system message)
    bool running_ = false;
    uint8_t data_[2] = {};
    size_t count_ = 0;
};

} // namespace plat
