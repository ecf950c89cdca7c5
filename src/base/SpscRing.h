#pragma once
// A ring that hands fixed-size records from one thread to exactly one other:
// the real-time threads (a JACK cycle, an audio callback) and the rest of the
// program meet only here. Neither side waits, locks or allocates; the storage
// is made once, when the ring is.
//
// Written on std::atomic rather than taken from a library so that a race
// detector sees the hand-over: the release store of a position publishes the
// records before it, the acquire load on the other side sees them.
//
// Rules: push() and pushAll() from the producer thread only; pop(), peek(),
// drop() and clear() from the consumer thread only; size() from either (a
// moment's view). A full ring refuses a record rather than overwrite one the
// consumer may be reading.
#include <atomic>
#include <cstddef>
#include <memory>

template <typename T> class SpscRing {
  public:
    // Room for at least `capacity` records (rounded up to a power of two).
    explicit SpscRing(size_t capacity) : mask_(roundUp(capacity) - 1), slots_(new T[mask_ + 1]) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    size_t capacity() const { return mask_ + 1; }

    // Producer: false when full, and nothing is written.
    bool push(const T& record) { return pushAll(&record, 1); }

    // Producer: all `count` records, or none when they do not fit, so that a
    // group (a message and what belongs to it) never arrives in part.
    bool pushAll(const T* records, size_t count)
    {
        const size_t head = head_.load(std::memory_order_relaxed);
        const size_t tail = tail_.load(std::memory_order_acquire);
        if (capacity() - (head - tail) < count)
            return false;
        for (size_t i = 0; i < count; ++i)
            slots_[(head + i) & mask_] = records[i];
        head_.store(head + count, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest record, taken; false when empty.
    bool pop(T& record)
    {
        if (!peek(record))
            return false;
        drop(1);
        return true;
    }

    // Consumer: the oldest record, left in place; false when empty.
    bool peek(T& record) const { return peekAt(0, record); }

    // Consumer: the record `offset` places after the oldest; false when
    // there are not that many.
    bool peekAt(size_t offset, T& record) const
    {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t head = head_.load(std::memory_order_acquire);
        if (head - tail <= offset)
            return false;
        record = slots_[(tail + offset) & mask_];
        return true;
    }

    // Consumer: forgets the `count` oldest records (at most all there are).
    void drop(size_t count)
    {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t head = head_.load(std::memory_order_acquire);
        if (count > head - tail)
            count = head - tail;
        tail_.store(tail + count, std::memory_order_release);
    }

    // Consumer: forgets everything written so far.
    void clear() { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }

    size_t size() const
    {
        const size_t tail = tail_.load(std::memory_order_acquire);
        const size_t head = head_.load(std::memory_order_acquire);
        return head - tail;
    }
    bool empty() const { return size() == 0; }

  private:
    static size_t roundUp(size_t n)
    {
        size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    const size_t mask_;
    std::unique_ptr<T[]> slots_;
    // Apart, so that the two threads do not pull one cache line to and fro.
    alignas(64) std::atomic<size_t> head_{0}; // written by the producer
    alignas(64) std::atomic<size_t> tail_{0}; // written by the consumer
};
