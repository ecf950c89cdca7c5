#pragma once
// A playback stream on the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service) for the built-in synthesiser, which fills it from the
// server's own request thread.
//
// The server tells us when the stream ran dry, and lets its length change
// while it plays: a stream starts short, for a key's sound to follow the key
// closely, and is made twice as long on a dropout, so that a busy machine
// clicks once rather than for the rest of the session. SDL's stream offers
// neither, which is why the synthesiser talks to the server itself.
//
// The library is opened at run time (as FluidSynth is): without it, or
// without a server, open() fails quickly and the caller uses SDL's audio.
#include <atomic>
#include <chrono>
#include <cstdint>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct PulseApi;

class PulseStream {
  public:
    // Fills frames of interleaved stereo floats; runs on the server's thread.
    using Render = void (*)(void* user, float* out, int frames);

    PulseStream() = default;
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Connects and starts the stream (rendering through render from now
    // on); false when there is no library or no server to talk to.
    bool open(int rate, int frames, int longestFrames, Render render, void* user);
    void close();

    int rate() const { return rate_; }
    // Dropouts before this call are not answered by a longer stream: while
    // nothing plays, a dropout is not heard, and the start is busy.
    void countDropoutsFromNow();
    int frames() const { return frames_.load(); }
    int dropouts() const { return dropouts_.load(); }

  private:
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    void grow();

    const PulseApi* pa_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Render render_ = nullptr;
    void* user_ = nullptr;
    int rate_ = 0;
    int longest_ = 0;
    bool realtimeAsked_ = false;
    std::chrono::steady_clock::time_point grown_{}; // the server's thread's alone
    std::atomic<bool> counting_{false};
    std::atomic<int> frames_{0};
    std::atomic<int> dropouts_{0};
};
