#pragma once
// A playback stream on the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service) for the built-in synthesiser, which fills it from the
// server's own request thread.
//
// The server tells us when the stream ran dry, and lets its length change
// while it plays: the stream starts short and grows after a dropout, and
// comes back only as far as the stalls of the last minute allow
// (StreamLength holds the rules). SDL's stream offers none of this, which is
// why the synthesiser talks to the server itself.
//
// The library is opened at run time (as FluidSynth is): without it, or
// without a server, open() fails quickly and the caller uses SDL's audio.
#include "platform/synth/StreamLength.h"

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
    // on); false when there is no library or no server to talk to. The
    // stream grows from frames up to longestFrames on dropouts, and shrinks
    // back unless shrinks is false.
    bool open(int rate, int frames, int longestFrames, bool shrinks, Render render, void* user);
    void close();

    int rate() const { return rate_; }
    // Dropouts before this call are not answered by a longer stream: while
    // nothing plays, a dropout is not heard, and the start is busy.
    void countDropoutsFromNow();

  private:
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    // Called on the server's thread: from a dropout, or from a request
    // that shows the queue all but empty.
    void grow();
    // Called on the server's thread at each other request.
    void shrinkIfQuiet(std::chrono::steady_clock::time_point now);
    void setLength(int frames);
    double stoppedMs() const;
    double msSinceOpened(std::chrono::steady_clock::time_point t) const;

    const PulseApi* pa_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Render render_ = nullptr;
    void* user_ = nullptr;
    int rate_ = 0;
    bool realtimeAsked_ = false;
    // The server's thread's alone: the length and what it has seen, when
    // the stream was last served and how long it waited before that.
    StreamLength length_{0, 0, 0, false};
    std::chrono::steady_clock::time_point opened_{};
    std::chrono::steady_clock::time_point served_{};
    std::chrono::steady_clock::duration waited_{};
    std::atomic<bool> counting_{false};
};
