// Saving what was played (Piano menu, F9) and the recordings folder; the
// display panel tells how a save went for a few seconds, then shows the
// instrument again.
#include "app/MidiSynth.h"

#include "app/Recordings.h"
#include "midi/MidiCapture.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/Time.h"

namespace {

constexpr uint32_t displayMessageMs = 3000;

} // namespace

bool MidiSynth::canSavePlayed() const
{
    return performanceCapture().hasNotes();
}

void MidiSynth::savePlayed()
{
    if (!canSavePlayed())
        return;
    const SaveOutcome outcome = saveTake(performanceCapture(), plat::timeGetTime());
    if (outcome.saved)
        showDisplayMessage("Saved:", outcome.fileName);
    else
        showDisplayMessage("Not saved:", outcome.reason);
}

void MidiSynth::openRecordingsFolder()
{
    const AnsiString folder = recordingsFolder();
    if (folder.empty())
        return;
    // The file manager shows an error for a folder that is not there.
    plat::makeFolders(folder);
    plat::shellOpen(folder);
}

void MidiSynth::showDisplayMessage(const AnsiString& label, const AnsiString& text)
{
    if (!drawingLive())
        return;
    paintDisplay(label, text);
    displayMessageUntil_ = plat::timeGetTime() + displayMessageMs;
    displayMessage_ = label + " " + text;
}

void MidiSynth::expireDisplayMessage()
{
    if (!displayMessage_.empty() && static_cast<int32_t>(plat::timeGetTime() - displayMessageUntil_) >= 0)
        drawInstrumentDisplay();
}
