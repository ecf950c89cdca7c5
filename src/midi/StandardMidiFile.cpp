#include "midi/StandardMidiFile.h"

#include <algorithm>

namespace {

constexpr int32_t microsecondsPerQuarter = 500000; // 120 BPM

void put16(std::string& out, uint32_t v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// A delta time: 7 bits a byte, the high bit set on all but the last.
void putVariable(std::string& out, uint32_t v)
{
    char bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<char>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1)
        out += static_cast<char>(bytes[--n] | 0x80);
    out += bytes[0];
}

// One track's events, each placed at an absolute tick.
class Track {
  public:
    void event(int64_t tick, std::initializer_list<uint8_t> bytes)
    {
        // Times never run backwards; the one moment a tick could repeat is
        // the same for every event.
        tick = std::max(tick, last_);
        putVariable(body_, static_cast<uint32_t>(tick - last_));
        last_ = tick;
        for (uint8_t b : bytes)
            body_ += static_cast<char>(b);
    }
    void meta(int64_t tick, uint8_t type, const std::string& data)
    {
        event(tick, {0xFF, type});
        putVariable(body_, static_cast<uint32_t>(data.size()));
        body_ += data;
    }
    void channel(int64_t tick, uint32_t message)
    {
        // Channel 1 of the file whatever the engine used.
        const uint8_t status = static_cast<uint8_t>(message & 0xF0);
        const uint8_t d1 = (message >> 8) & 0x7F;
        const uint8_t d2 = (message >> 16) & 0x7F;
        if (status == 0xC0 || status == 0xD0)
            event(tick, {status, d1});
        else
            event(tick, {status, d1, d2});
    }
    void writeTo(std::string& out, int64_t endTick)
    {
        meta(endTick, 0x2F, {});
        out += "MTrk";
        put32(out, static_cast<uint32_t>(body_.size()));
        out += body_;
    }
    int64_t last() const { return last_; }
    void reserve(size_t n) { body_.reserve(n); }

  private:
    std::string body_;
    int64_t last_ = 0;
};

void openingState(Track& t, const CapturedState& s)
{
    t.channel(0, 0xC0 | static_cast<uint32_t>(std::max(s.program, 0)) << 8);
    if (s.volume >= 0)
        t.channel(0, 0xB0 | 7u << 8 | static_cast<uint32_t>(s.volume) << 16);
    t.channel(0, 0xB0 | 64u << 8 | static_cast<uint32_t>(std::max(s.sustain, 0)) << 16);
    if (s.modulation > 0)
        t.channel(0, 0xB0 | 1u << 8 | static_cast<uint32_t>(s.modulation) << 16);
    if (s.pitchBend >= 0 && s.pitchBend != 0x2000)
        t.channel(0, 0xE0 | static_cast<uint32_t>(s.pitchBend & 0x7F) << 8 |
                         static_cast<uint32_t>(s.pitchBend >> 7) << 16);
}

} // namespace

std::string performanceFile(const MidiCapture& capture, uint32_t endMs, const char* trackName)
{
    size_t first = 0;
    while (first < capture.size() && !isNoteOnMessage(capture.at(first).message))
        ++first;
    if (first == capture.size())
        return {};

    // What was sent before the first note is the state it was played in.
    CapturedState state = capture.stateBefore();
    for (size_t i = 0; i < first; ++i)
        applyToState(state, capture.at(i).message);

    const uint32_t firstMs = capture.at(first).ms;
    const int64_t lead = capture.trimmed()
                             ? ticksPerQuarter
                             : std::min<int64_t>(ticksPerQuarter, ticksForMs(firstMs - capture.takeStart()));
    auto tickAt = [&](uint32_t ms) { return lead + ticksForMs(static_cast<int64_t>(ms) - firstMs); };

    Track performance;
    performance.reserve(capture.size() * 4 + 64);
    openingState(performance, state);
    bool sounding[128] = {};
    for (size_t i = first; i < capture.size(); ++i) {
        const CapturedMessage& m = capture.at(i);
        const int64_t tick = tickAt(m.ms);
        const uint32_t pitch = (m.message >> 8) & 0x7F;
        if (isNoteOnMessage(m.message)) {
            // A second note-on of a sounding pitch: the file pairs each
            // note-on with one note-off, so the first note ends here.
            if (sounding[pitch])
                performance.channel(tick, 0x90 | pitch << 8);
            sounding[pitch] = true;
        } else if (isNoteOffMessage(m.message)) {
            // The note-on went before the take (or with a full capture).
            if (!sounding[pitch])
                continue;
            sounding[pitch] = false;
        }
        performance.channel(tick, m.message);
    }
    const int64_t endTick = std::max(tickAt(endMs), performance.last());
    for (uint32_t pitch = 0; pitch < 128; ++pitch)
        if (sounding[pitch])
            performance.channel(endTick, 0x90 | pitch << 8);

    Track conductor;
    conductor.meta(0, 0x03, trackName);
    conductor.meta(0, 0x51,
                   {static_cast<char>(microsecondsPerQuarter >> 16),
                    static_cast<char>((microsecondsPerQuarter >> 8) & 0xFF),
                    static_cast<char>(microsecondsPerQuarter & 0xFF)});
    // 4/4, a click every quarter, eight 32nds to the quarter.
    conductor.meta(0, 0x58, {4, 2, 24, 8});

    std::string out = "MThd";
    put32(out, 6);
    put16(out, 1); // type 1: tracks played together
    put16(out, 2);
    put16(out, ticksPerQuarter);
    conductor.writeTo(out, 0);
    performance.writeTo(out, endTick);
    return out;
}
