/*
 * Turns a captured performance into MIDI file bytes in memory, then writes them under a name not
 * yet taken in the recordings folder. The steps run from the cheapest check to the write, and each
 * failure returns a short reason without starting a new take. Only a completed write resets the
 * capture, so a failed save can be tried again.
 */
#include "app/Recordings.h"

#include "midi/StandardMidiFile.h"
#include "platform/Files.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* folderName = "Kelvara Piano";
constexpr const char* trackName = "Kelvara Piano";
// " (2)" up to this; a folder with that many files of one second is broken.
constexpr int32_t maxSameName = 1000;

const char* reasonFor(plat::NewFileResult r)
{
    switch (r) {
    case plat::NewFileResult::NoSpace:
        return "disk full";
    case plat::NewFileResult::NoAccess:
        return "folder not writable";
    default:
        return "write failed";
    }
}

} // namespace

AnsiString recordingsFolder()
{
    const AnsiString music = plat::userMusicFolder();
    return music.empty() ? AnsiString() : plat::joinPath(music, folderName);
}

AnsiString takeName(const plat::CivilTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute), static_cast<int>(t.second));
    return text;
}

SaveOutcome saveTake(MidiCapture& capture, uint32_t now)
{
    SaveOutcome out;
    const uint32_t endMs = capture.elapsed(now);
    const std::string bytes = performanceFile(capture, endMs, trackName);
    // Checked before the folder is made, so an empty take leaves no folder behind.
    if (bytes.empty()) {
        out.reason = "nothing played";
        return out;
    }
    const AnsiString folder = recordingsFolder();
    if (folder.empty()) {
        out.reason = "no music folder";
        return out;
    }
    if (!plat::makeFolders(folder)) {
        out.reason = "folder not writable";
        return out;
    }

    uint32_t firstMs = endMs;
    for (size_t i = 0; i < capture.size(); ++i)
        if (isNoteOnMessage(capture.at(i).message)) {
            firstMs = capture.at(i).ms;
            break;
        }
    // Capture times are relative, so the first note is dated by its age: with endMs 65000 and
    // firstMs 5000 it sounded 60 seconds before the present wall time.
    const int64_t firstWall = plat::wallClockMs() - static_cast<int64_t>(endMs - firstMs);
    const AnsiString base = takeName(plat::localTime(firstWall));

    for (int32_t n = 1; n <= maxSameName; ++n) {
        const AnsiString name = base + (n > 1 ? " (" + std::to_string(n) + ")" : AnsiString()) + ".mid";
        const plat::NewFileResult r = plat::writeNewFile(plat::joinPath(folder, name), bytes.data(), bytes.size());
        // Only a taken name moves on to the next number, " (2)" after the plain one; another
        // failure would just repeat, so it ends the save.
        if (r == plat::NewFileResult::Exists)
            continue;
        if (r != plat::NewFileResult::Written) {
            out.reason = reasonFor(r);
            return out;
        }
        capture.startNewTake(now);
        out.saved = true;
        out.fileName = name;
        return out;
    }
    out.reason = "too many files of that second";
    return out;
}
