#pragma once
// A playback stream on the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service) for the built-in synthesiser, which fills it from the
// server's own request thread.
//
// The server tells us when the stream ran dry, and lets its length change
// while it plays: a stream starts short, for a key's sound to follow the key
// closely, and is made longer when it ran dry, or nearly (the server asked
// for almost all of it at once), so that a busy machine clicks once at most
// rather than for the rest of the session. How much longer follows from how
// long the stream waited to be served: a stop longer than the longest stream
// (a machine that stopped altogether) leaves it as it is, since no length a
// player would accept bridges that. Once no dropout has come for a while the
// stream shrinks back, step by step, to its starting length, so that one
// stall does not cost every later key; a machine that drops out again soon
// after a step back keeps the length it needs for a while before the next
// try. SDL's stream offers none of this, which is why the synthesiser talks
// to the server itself.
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

    // The length, in frames, after the stream ran dry (or nearly) when it
    // had waited stoppedMs to be served: at least a step longer, and long
    // enough for such a wait to leave some sound queued; never past longest;
    // unchanged for a wait that even the longest stream would not bridge.
    static int lengthAfterDropout(int frames, int longest, int rate, double stoppedMs);

    // What the stream has seen lately, in ms before now.
    struct Quiet {
        double sinceChangeMs;  // its length last changed, either way
        double sinceDropoutMs; // the last dropout (or near one)
        // The last dropout that came soon after a step back; negative for
        // none.
        double sinceBlamedDropoutMs;
    };
    // A dropout this long after the last step back blames that step: that
    // length was too short for this machine.
    static bool blamesShrink(double dropoutAfterShrinkMs);
    // The length while no dropout comes: one step shorter once it has been
    // quiet for a second since the last change and the last dropout, never
    // below start; held where it is for a while after a dropout that blamed
    // a step back.
    static int lengthWhenQuiet(int frames, int start, const Quiet& quiet);

  private:
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    // Called on the server's thread: from a dropout, or from a request
    // that shows the queue all but empty.
    void grow();
    // Called on the server's thread at each request.
    void shrinkIfQuiet(std::chrono::steady_clock::time_point now);
    void setLength(int frames);
    double stoppedMs() const;

    const PulseApi* pa_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Render render_ = nullptr;
    void* user_ = nullptr;
    int rate_ = 0;
    int start_ = 0;
    int longest_ = 0;
    bool realtimeAsked_ = false;
    // The server's thread's alone: when the stream last grew, changed length,
    // shrank, dropped out (or nearly) and dropped out soon after shrinking,
    // when it was last served, and how long it waited before that.
    std::chrono::steady_clock::time_point grown_{};
    std::chrono::steady_clock::time_point changed_{};
    std::chrono::steady_clock::time_point shrunk_{};
    std::chrono::steady_clock::time_point droppedOut_{};
    std::chrono::steady_clock::time_point blamed_{};
    std::chrono::steady_clock::time_point served_{};
    std::chrono::steady_clock::duration waited_{};
    std::atomic<bool> counting_{false};
    std::atomic<int> frames_{0};
    std::atomic<int> dropouts_{0};
};
