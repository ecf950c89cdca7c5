#pragma once
// Where saved takes go and how they are named: the user's music folder +
// "Kelvara Piano", one file per take named by the local time of its first
// note ("2026-12-18 14.03.27.mid"), never over a file that is there.
#include "midi/MidiCapture.h"
#include "platform/Time.h"
#include "platform/Types.h"

#include <cstdint>

// Empty when the system knows no music folder.
AnsiString recordingsFolder();

// "YYYY-MM-DD HH.MM.SS": sorts by time, and every system allows it in a
// file name.
AnsiString takeName(const plat::CivilTime& t);

struct SaveOutcome {
    bool saved = false;
    AnsiString fileName; // saved: the name within the folder
    AnsiString reason;   // not saved: why, in a few words
};

// Writes the take the capture holds, ended at now (timeGetTime), into the
// recordings folder, made when needed. Saved, the capture starts a new take;
// not saved, it keeps everything for a later try.
SaveOutcome saveTake(MidiCapture& capture, uint32_t now);
