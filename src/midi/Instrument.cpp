/*
 * Keeps a list of scheduled notes and turns it into MIDI messages. startNote fills the list with
 * start and end times, and releaseKey gives held notes an end. poll compares those times with the
 * clock, sends what is due and removes ended notes, so timing is only as fine as the calls to it;
 * nextDueTime tells when the next call has work.
 */
#include "midi/Instrument.h"

#include "midi/MidiPort.h"
#include "midi/StepControl.h"
#include "platform/Time.h"

#include <cmath>

int32_t sharedBaseNote = 24;

namespace {

int32_t clockNow()
{
    return static_cast<int32_t>(plat::timeGetTime());
}

// Time arithmetic wraps like the 32-bit millisecond clock it comes from.
int32_t timePlus(int32_t time, int64_t ms)
{
    return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

// True when time is not after now. Comparing the difference rather than the
// values keeps a note that straddles the clock's sign change from being
// held for the next 24 days.
bool isDue(int32_t time, int32_t now)
{
    // With time 2147483600 and now wrapped to -2147483600 the difference is 96, so the note is
    // due. This holds while the two lie less than 2^31 ms apart.
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(time)) >= 0;
}

// -1 means "held"; a real end that happens to fall on it moves 1 ms later.
int32_t endTimeOf(int32_t time)
{
    return time == -1 ? 0 : time;
}

// Truncation toward zero into 32 bits; what does not fit (or is not a
// number) becomes a value every range check drops.
int32_t truncated(double value)
{
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

Instrument::Instrument(int32_t channel_, int32_t layerChannel_) : channel(channel_), layerChannel(layerChannel_)
{
    setProgram(0);
}

int32_t Instrument::pitchForKey(int32_t key) const
{
    // Summed in 64 bits so that an extreme transpose saturates below instead of overflowing. Key
    // 12 with no transpose gives pitch 36 on channel 0 but stays 12 on channel 9, unless the
    // shared base is used.
    int64_t pitch = static_cast<int64_t>(key) + transpose;
    if (useSharedBase)
        pitch += sharedBaseNote;
    else if (channel != 9)
        pitch += 24;
    if (pitch > INT32_MAX)
        return INT32_MAX;
    if (pitch < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(pitch);
}

void Instrument::startNote(int32_t key, int32_t velocity, double duration)
{
    if (!active)
        return;
    const int32_t now = clockNow();
    const int32_t stepMs = StepControl::stepMs();
    const bool held = duration == -1.0;

    int32_t end = -1;
    if (!held) {
        // At 125 ms a step, a duration of 2.5 started at 1000 ends at 1312. The sum stays a double
        // here, so a long duration can pass the 32-bit range before timePlus wraps it.
        double total = std::trunc(static_cast<double>(now) + stepMs * duration);
        if (!std::isfinite(total))
            total = now;
        // Far beyond any clock value; keeps the conversion defined.
        if (total > 4.0e18)
            total = 4.0e18;
        if (total < -4.0e18)
            total = -4.0e18;
        end = endTimeOf(timePlus(0, static_cast<int64_t>(total)));
    }
    Note note;
    note.pitch = pitchForKey(key);
    note.velocity = velocity;
    note.channel = channel;
    note.startTime = now;
    note.endTime = end;
    notes.append(note);

    // The layer note keeps the velocity of the first; layerLevel scales the layer channel's volume
    // in sendVolume.
    if (layerLevel != 0 && layerChannel != -1) {
        // At the defaults this is 125 x 4 x 2 = 1000 ms. The result is kept in the object because
        // releaseKey must shift the layer note's end by the same delay.
        const int64_t delay = static_cast<int64_t>(stepMs) * StepControl::effectiveStepsPerBeat() * layerDelayBeats;
        layerDelayMs = timePlus(0, delay);
        Note layer = note;
        layer.channel = layerChannel;
        layer.startTime = timePlus(now, layerDelayMs);
        layer.endTime = held ? -1 : endTimeOf(timePlus(end, layerDelayMs));
        notes.append(layer);
    }
}

void Instrument::playKey(int32_t key, int32_t velocity)
{
    if (!active)
        return;
    startNote(key, velocity, -1);
    // Sends the note at once instead of leaving it for the next outside call.
    poll();
}

void Instrument::releaseKey(int32_t key)
{
    if (!active)
        return;
    const int32_t now = clockNow();
    const int32_t pitch = pitchForKey(key);
    for (Note& note : notes) {
        // Both the note and its layer note match by pitch. The layer note may not have started
        // yet; its later end lets it still sound, for as long as the key was held.
        if (note.pitch == pitch && note.endTime == -1)
            note.endTime = endTimeOf(note.channel == channel ? now : timePlus(now, layerDelayMs));
    }
    poll();
}

void Instrument::silenceAll()
{
    // Notes still waiting to start get a note-off too, which ends nothing of theirs, and are then
    // forgotten with the rest.
    for (const Note& note : notes)
        sendNote(note.pitch, 0, note.channel);
    notes.resize(0);
}

void Instrument::poll()
{
    const int32_t now = clockNow();
    int32_t i = 0;
    while (i <= notes.top) {
        Note& note = notes.items[i];
        if (!note.started && isDue(note.startTime, now)) {
            // A new note of a sounding pitch ends the old one first: at most
            // one note per pitch and channel sounds.
            int32_t sounding = -1;
            // The note at i has not started, so the search cannot find the note itself.
            for (int32_t j = 0; j <= notes.top; ++j) {
                const Note& other = notes.items[j];
                if (other.started && other.pitch == note.pitch && other.channel == note.channel) {
                    sounding = j;
                    break;
                }
            }
            if (sounding >= 0) {
                const Note old = notes.items[sounding];
                sendNote(old.pitch, 0, old.channel);
                notes.removeAt(sounding);
                // The removal shifts the later notes down, so i and the reference may now mean
                // another note. Each restart follows a removal, so the loop still ends.
                i = 0;
                continue;
            }
            sendNote(note.pitch, note.velocity, note.channel);
            note.started = true;
        }
        // Not an else branch: a note whose start and end are both past is sent on and off in the
        // same pass.
        if (note.started && note.endTime != -1 && isDue(note.endTime, now)) {
            sendNote(note.pitch, 0, note.channel);
            notes.removeAt(i);
            // The next note has moved into slot i, so i stays.
            continue;
        }
        ++i;
    }
}

bool Instrument::nextDueTime(int32_t& due) const
{
    bool found = false;
    for (const Note& note : notes) {
        int32_t at = 0;
        if (!note.started)
            at = note.startTime;
        else if (note.endTime != -1)
            at = note.endTime;
        else
            continue;
        // Replaces due only when it lies after at, by the same wrapping comparison poll uses.
        if (!found || !isDue(due, at))
            due = at;
        found = true;
    }
    return found;
}

void Instrument::setProgram(int32_t program_)
{
    program = program_;
    sendProgramChange(program, channel);
    if (layerChannel != -1)
        sendProgramChange(program, layerChannel);
    // Notes waiting to start are dropped, so none begins under the new program; sounding ones stay
    // listed and still get their note-off.
    for (int32_t i = 0; i <= notes.top; ++i) {
        if (!notes.items[i].started) {
            notes.removeAt(i);
            --i;
        }
    }
}

void Instrument::sendVolume(double scale)
{
    // Full volume at scale 1 gives 127.5, cut to 127, and half volume gives 63. A result of 128 or
    // more is not clamped: sendChannelVolume ignores it.
    sendChannelVolume(truncated(scale * volume * 127.5), channel);
    if (layerChannel != -1)
        sendChannelVolume(truncated(scale * volume * layerLevel * 127.5), layerChannel);
}

void Instrument::exchange()
{
    exchangeBool("active", active);
    exchangeInt("program", program);
    exchangeDouble("volume", volume);
    exchangeDouble("pan", pan);
    exchangeInt("transpose", transpose);
    // After reading, the new program number still has to reach the device.
    if (!writing)
        setProgram(program);
}
