#pragma once
// How long the built-in synthesiser's sound-server stream is, from what it
// has seen: plain arithmetic on times the caller gives (ms on any steady
// clock), so that every rule can be tried without a server or a clock.
//
// A stream starts short, for a key's sound to follow the key closely, and
// grows when it ran dry, or nearly, so that a busy machine clicks once at
// most rather than for the rest of the session. It comes back only as far as
// the stalls of the last minute allow: every dropout is remembered for
// 45-60 s with the length the stream had after it (the length that covers
// that stall, as far as the stream knows), and the stream never shrinks
// below the longest such length. Once they have passed, it steps back by a
// small step after each quiet spell of several seconds. A step back that
// meets the next stall costs a gap; latency a few milliseconds longer nobody
// hears, so the way back is slow (bench/synth compares it with a stream that
// never shrinks).
#include <cstdint>

class StreamLength {
  public:
    // A stream that never shrinks (shrinks false) keeps every length it grew
    // to: the bench's yardstick for what shrinking costs.
    StreamLength(int rate, int start, int longest, bool shrinks);

    int frames() const { return frames_; }

    // A dropout (or a near one) at nowMs, after the stream waited stoppedMs
    // to be served: the length from now on.
    int afterDropout(double nowMs, double stoppedMs);
    // A request with no dropout at nowMs: the length from now on.
    int whenQuiet(double nowMs);

    // The length, in frames, after the stream ran dry (or nearly) when it
    // had waited stoppedMs to be served: at least a step longer, and long
    // enough for such a wait to leave some sound queued; never past longest;
    // unchanged for a wait that even the longest stream would not bridge.
    static int lengthAfterDropout(int frames, int longest, int rate, double stoppedMs);

  private:
    void remember(double nowMs, int frames);
    int longestRemembered(double nowMs) const;

    int rate_;
    int start_;
    int longest_;
    bool shrinks_;
    int frames_;
    double grownMs_;
    double changedMs_;
    // The longest length that followed a dropout, per quarter minute: the
    // last four are the stalls the stream still answers for.
    struct Remembered {
        int64_t quarter = -1;
        int frames = 0;
    };
    Remembered recent_[4];
};
