// MIDI input: what a keyboard or a sequencer plays into the program is one
// more way to press the piano's keys. A note goes through the same
// instrument as a pressed key (its program, channel, transposition and the
// device's sustain pedal) with the velocity it came with; the pedal and the
// program act as the Sustain button and the instrument grid do.
//
// Key states stay in the engine, not in the backends: a key held from input
// and from a computer key or the mouse sounds and is drawn until both have
// let go (holdKey). Input holds are not let go of when the window loses the
// focus (they are not our keys), but are when their source goes, when a
// device changes and at the end.
#include "app/MidiSynth.h"

#include "app/Options.h"
#include "app/Wmain.h"
#include "midi/MidiPort.h"
#include "platform/MidiDevices.h"
#include "platform/MidiMessage.h"

namespace {

// The MIDI pitch of key index 0 before transposition: the instrument plays
// key k at k + 24 + transpose on its channel.
constexpr int32_t firstKeyPitch = 24;

constexpr int32_t modulationController = 1;
constexpr int32_t sustainController = 64;

size_t sourceIndex(plat::MidiInSource source)
{
    return static_cast<size_t>(source);
}

} // namespace

void MidiSynth::readMidiInput()
{
    // A note played from here may wait a moment for a re-strike, polling
    // meanwhile: the events behind it wait for this loop, in their order.
    if (readingInput_)
        return;
    readingInput_ = true;
    plat::MidiInEvent event;
    while (plat::midiInRead(event)) {
        if (event.gone)
            releaseInputNotes(event.source);
        else
            midiInMessage(event.source, event.message);
    }
    readingInput_ = false;
}

void MidiSynth::midiInMessage(plat::MidiInSource source, uint32_t message)
{
    if (sourceIndex(source) >= plat::midiInSourceCount)
        return;
    const uint8_t data1 = plat::data1Of(message);
    const uint8_t data2 = plat::data2Of(message);
    // Any channel plays: the channel nibble is dropped.
    switch (plat::kindOf(message)) {
    case plat::noteOnKind:
        inputNote(source, data1, data2);
        return;
    case plat::noteOffKind:
        inputNote(source, data1, 0);
        return;
    case plat::controllerKind:
        if (data1 == sustainController) {
            // Only a change of side: a pedal sends many values on its way.
            const bool on = data2 >= 64;
            if (on != sustainOn) {
                sustainOn = on;
                applyControl(&sustainOn);
            }
        } else if (data1 == modulationController) {
            sendShortMessage(plat::controllerKind | voice().channel, modulationController, data2);
        }
        return;
    case plat::programKind:
        selectorChose(&voice().program, data1);
        return;
    case plat::pitchBendKind:
        sendShortMessage(plat::pitchBendKind | voice().channel, data1, data2);
        return;
    default:
        return;
    }
}

void MidiSynth::inputNote(plat::MidiInSource source, int32_t pitch, int32_t velocity)
{
    bool& held = inputHeld_[sourceIndex(source)][pitch];
    // A note-off for a note we never had (it began before the device was
    // opened) must not end what another source plays.
    if (velocity == 0 && !held)
        return;
    held = velocity > 0;
    holdKey(Holder::Input, pitch - firstKeyPitch, velocity, false);
}

bool MidiSynth::heldFromInput(int32_t index) const
{
    const int32_t pitch = index + firstKeyPitch;
    if (pitch < 0 || pitch > 127)
        return false;
    for (const auto& source : inputHeld_)
        if (source[pitch])
            return true;
    return false;
}

bool MidiSynth::heldLocally(int32_t index) const
{
    if (mouseKey == index)
        return true;
    for (int32_t v = 0; v < 256; ++v)
        if (keysDown[v] && keyboard.keyForVirtualKey(v) == index)
            return true;
    return false;
}

void MidiSynth::releaseInputNotes(plat::MidiInSource source)
{
    if (sourceIndex(source) >= plat::midiInSourceCount)
        return;
    for (int32_t pitch = 0; pitch < 128; ++pitch)
        if (inputHeld_[sourceIndex(source)][pitch])
            inputNote(source, pitch, 0);
}

void MidiSynth::releaseAllInputNotes()
{
    for (int32_t s = 0; s < plat::midiInSourceCount; ++s)
        releaseInputNotes(static_cast<plat::MidiInSource>(s));
}

void MidiSynth::chooseInput(const AnsiString& name)
{
    options_.midiInputName = name;
    // What the old device holds ends on the output before it goes.
    releaseInputNotes(plat::MidiInSource::ChosenDevice);
    plat::midiInClose();
    openInputName_.clear();
    if (name.empty())
        return;
    const int32_t count = plat::midiInNumDevs();
    for (int32_t id = 0; id < count; ++id) {
        AnsiString listed;
        if (!plat::midiInDeviceName(id, listed) || listed != name)
            continue;
        if (plat::midiInOpen(id) == plat::midiResultOk)
            openInputName_ = name;
        return;
    }
}
