/*
 * Parses a whole file held in a string with one cursor that moves forward through the header and
 * then each track chunk. Each step checks what it finds and gives up at the first mismatch, so the
 * result may hold the tracks read before the error; only ok tells whether it is complete.
 */
#pragma once
// A strict reader of the Standard MIDI Files the program writes, for tests:
// the header, and each track's events with absolute ticks (running status is
// not accepted: the program never writes it). Anything malformed leaves ok
// false with the reason.
#include <cstdint>
#include <string>
#include <vector>

struct SmfEvent {
    int64_t tick = 0;
    std::vector<uint8_t> bytes; // status and data; meta: FF, type, data
    // readSmf() gives each 0x9n event two data bytes, so bytes[2] exists once the status has
    // matched. A velocity of 0 counts as note off.
    bool isNoteOn() const { return (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const
    {
        return (bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes.size() == 3 && bytes[2] == 0);
    }
};

struct Smf {
    bool ok = false;
    std::string error;
    int32_t format = -1;
    int32_t division = 0;
    std::vector<std::vector<SmfEvent>> tracks;
};

inline Smf readSmf(const std::string& data)
{
    Smf f;
    size_t at = 0;
    auto fail = [&](const char* why) {
        f.error = why;
        return f;
    };
    auto need = [&](size_t n) { return at + n <= data.size(); };
    auto byte = [&]() { return static_cast<uint8_t>(data[at++]); };
    // Numbers are stored with the high byte first: 01 E0 gives 1 * 256 + 224 = 480.
    auto be = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | byte();
        return v;
    };
    // 14 bytes are the whole header chunk: the tag, a length of four bytes and three numbers of
    // two.
    if (!need(14) || data.compare(0, 4, "MThd") != 0)
        return fail("no header");
    at = 4;
    if (be(4) != 6)
        return fail("header length");
    f.format = static_cast<int32_t>(be(2));
    const uint32_t count = be(2);
    f.division = static_cast<int32_t>(be(2));
    for (uint32_t t = 0; t < count; ++t) {
        if (!need(8) || data.compare(at, 4, "MTrk") != 0)
            return fail("no track");
        at += 4;
        const uint32_t length = be(4);
        const size_t end = at + length;
        if (end > data.size())
            return fail("track past the end");
        std::vector<SmfEvent> events;
        int64_t tick = 0;
        bool ended = false;
        while (at < end && !ended) {
            uint32_t delta = 0;
            uint8_t b = 0;
            // Seven bits a byte, high part first, with the top bit set on all but the last byte:
            // 81 48 gives 1 * 128 + 72 = 200 ticks.
            do {
                b = byte();
                delta = delta << 7 | (b & 0x7F);
            } while ((b & 0x80) && at < end);
            tick += delta;
            SmfEvent e;
            e.tick = tick;
            const uint8_t status = byte();
            if (status < 0x80)
                return fail("running status");
            e.bytes.push_back(status);
            size_t length = 0;
            if (status == 0xFF) {
                e.bytes.push_back(byte());
                length = byte(); // the program's metas are all short
                ended = e.bytes[1] == 0x2F;
            } else {
                const uint8_t kind = status & 0xF0;
                // Program change and channel pressure carry one data byte, the rest two.
                length = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            }
            if (at + length > end)
                return fail("event past the track's end");
            for (size_t i = 0; i < length; ++i)
                e.bytes.push_back(byte());
            events.push_back(e);
        }
        // The end-of-track event must be there and must finish exactly where the chunk's length
        // says; bytes after it are an error.
        if (!ended || at != end)
            return fail("track not ended by its end-of-track event");
        f.tracks.push_back(events);
    }
    if (at != data.size())
        return fail("bytes after the last track");
    f.ok = true;
    return f;
}
