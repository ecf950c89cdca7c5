#pragma once
// Instrument: one playing voice on a MIDI channel, with its program, volume,
// transposition and a list of scheduled notes that poll() sends when they
// fall due. An optional layer channel repeats every note some beats later.
//
// Times are system milliseconds (timeGetTime) held as signed 32-bit values.
// They are compared by their difference, so scheduling keeps working when
// the millisecond clock wraps.
#include "base/Llist.h"
#include "base/TextStream.h"

#include <cstdint>

struct Note {
    int32_t pitch = 0;
    int32_t velocity = 0;
    int32_t channel = 0;
    int32_t startTime = 0;
    int32_t endTime = -1; // -1: held until released
    bool started = false;
};

// Base note of instruments that take it from here instead of their own.
extern int32_t sharedBaseNote;

class Instrument final : public TextStream {
  public:
    Llist<Note> notes; // removal keeps the order
    int32_t layerDelayMs = 0;
    int32_t channel = 0;
    int32_t layerChannel = -1;
    bool active = false;
    int32_t program = 0;
    double volume = 1.0;
    double pan = 0.5;
    int32_t transpose = 0;
    bool useSharedBase = false;
    bool sustain = false;
    double layerLevel = 0.0;
    int32_t layerDelayBeats = 2;

    // An empty slot of a list: sends nothing.
    Instrument() = default;
    // A voice: sends program change 0 on the channel when the port is open.
    Instrument(int32_t channel_, int32_t layerChannel_);

    int32_t pitchForKey(int32_t key) const;
    // Schedules the note (and its layer note); duration in steps, -1 held.
    void startNote(int32_t key, int32_t velocity, double duration);
    void playKey(int32_t key, int32_t velocity);
    void releaseKey(int32_t key);
    void silenceAll();
    void poll();
    // The earliest time at which poll has a note to start or end. False when
    // every note is held with no end: then only a key release makes work.
    bool nextDueTime(int32_t& due) const;
    void setProgram(int32_t program_);
    void sendVolume(double scale);
    void exchange() override;
};
