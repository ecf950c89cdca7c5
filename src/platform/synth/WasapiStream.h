#pragma once
// The Windows built-in synthesiser's sound: a shared-mode WASAPI stream on
// the default output device, filled from a thread of its own that the
// device's event wakes once per period. The period is the shortest the
// device offers (IAudioClient3 where the system has it, else the default
// one), and the thread runs as "Pro Audio" for the system's scheduler, so a
// key sounds within a few milliseconds plus what the device adds.
//
// How much sound is kept queued follows synthqueue (QueueLength.h): one
// period at first, more after a break in the sound, less again once it has
// played on without one.
//
// A device that goes away (headphones unplugged) or a session the system
// ends costs no more than a moment's silence: the thread opens whatever is
// then the default device, and keeps trying every second while there is
// none. The program is never told; it just plays on.
#include <atomic>
#include <thread>

class WasapiStream {
  public:
    // Fills frames of interleaved stereo floats at rate frames per second;
    // called on the stream's thread only. With frames 0 while no device
    // plays, so that messages are still taken in order.
    using Render = void (*)(void* user, float* stereo, int frames, int rate);

    WasapiStream() = default;
    ~WasapiStream();
    WasapiStream(const WasapiStream&) = delete;
    WasapiStream& operator=(const WasapiStream&) = delete;

    // Starts the thread; false when it cannot start. Whether a device
    // plays is the thread's business from then on.
    bool start(Render render, void* user);
    // Ends the thread; the render function is not called after this.
    void stop();

    // A moment's view, for tests and measurements.
    int queuedLength() const { return length_.load(std::memory_order_relaxed); }
    int breaks() const { return breaks_.load(std::memory_order_relaxed); }
    bool playing() const { return playing_.load(std::memory_order_relaxed); }

  private:
    void run();

    Render render_ = nullptr;
    void* user_ = nullptr;
    void* wakeUp_ = nullptr; // an event: stop, or a new default device
    std::atomic<bool> ending_{false};
    std::atomic<bool> newDefault_{false};
    std::atomic<int> length_{0};
    std::atomic<int> breaks_{0};
    std::atomic<bool> playing_{false};
    std::thread thread_;

    friend class DeviceWatch;
    friend class DeviceSession;
};
