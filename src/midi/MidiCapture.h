#pragma once
// What the piano played, kept as it went out: every channel message sent on
// the output with its time in milliseconds since the engine started, so a
// take can be saved after it was played. Main thread only, like the port.
//
// The ring is allocated once; recording a message is two stores and never
// allocates, locks or touches a file. When it is full the oldest message
// goes: the controller values and the program it carried are kept as the
// state in force before what is left, and a note whose note-on went is
// dropped whole (its note-off, still in the ring, is passed over by the
// reader), so nothing left holds a note-on without its note-off.
#include <cstddef>
#include <cstdint>
#include <memory>

struct CapturedMessage {
    uint32_t ms;      // since the start
    uint32_t message; // status | data1 << 8 | data2 << 16, as sent
};

// The channel state a take starts from; -1: never sent.
struct CapturedState {
    int32_t program = -1;
    int32_t volume = -1;
    int32_t sustain = -1;
    int32_t modulation = -1;
    int32_t pitchBend = -1; // 14 bits
};

// A note-on with a velocity above 0.
bool isNoteOnMessage(uint32_t message);
// 0x80, or 0x90 with velocity 0.
bool isNoteOffMessage(uint32_t message);

class MidiCapture {
  public:
    explicit MidiCapture(size_t capacity);
    MidiCapture(const MidiCapture&) = delete;
    MidiCapture& operator=(const MidiCapture&) = delete;

    // Forgets everything; times count from now.
    void restart(uint32_t now);
    // The key path: one message as it goes out at now (timeGetTime).
    void record(uint32_t message, uint32_t now)
    {
        if (count_ == capacity_) {
            dropOldest();
            trimmed_ = true;
        }
        CapturedMessage& m = ring_[(first_ + count_) % capacity_];
        m.ms = now - start_;
        m.message = message;
        ++count_;
        if (isNoteOnMessage(message))
            ++noteOns_;
    }
    // Ends the take at now: what was kept becomes the state the next one
    // starts from.
    void startNewTake(uint32_t now);

    // Milliseconds since the start at now.
    uint32_t elapsed(uint32_t now) const { return now - start_; }
    // When the take began: 0 (the start) or the time of the last save.
    uint32_t takeStart() const { return takeStart_; }
    // Something was played (a note-on is kept).
    bool hasNotes() const { return noteOns_ > 0; }
    size_t size() const { return count_; }
    size_t capacity() const { return capacity_; }
    // The i-th kept message, oldest first.
    const CapturedMessage& at(size_t i) const { return ring_[(first_ + i) % capacity_]; }
    // The oldest messages went for want of room: where the take began is
    // not known any more.
    bool trimmed() const { return trimmed_; }
    // The state before the oldest kept message.
    const CapturedState& stateBefore() const { return before_; }

  private:
    void dropOldest();

    std::unique_ptr<CapturedMessage[]> ring_;
    size_t capacity_;
    size_t first_ = 0;
    size_t count_ = 0;
    size_t noteOns_ = 0;
    uint32_t start_ = 0;
    uint32_t takeStart_ = 0;
    bool trimmed_ = false;
    CapturedState before_;
};

// Hours of fast playing.
constexpr size_t performanceCapacity = 500000;

// The process-wide capture of the output port (MidiPort.cpp records into it
// unless the build leaves capture out).
MidiCapture& performanceCapture();

// The state after applying one message to it (notes change nothing).
void applyToState(CapturedState& state, uint32_t message);
