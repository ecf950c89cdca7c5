// The engine's core: construction and destruction, the service turn, the
// note path from a piano-key index to the instrument, the changes of sustain,
// volume, transposition and program, and the computer-keyboard handlers.
#include "app/MidiSynth.h"

#include "app/Options.h"
#include "app/Wmain.h"
#include "gfx/ControlContext.h"
#include "gfx/ScControls.h"
#include "midi/MidiCapture.h"
#include "midi/MidiPort.h"
#include "platform/Application.h"
#include "platform/Keys.h"
#include "platform/Time.h"
#include "windows/PageLinks.h"

namespace {

namespace vk = plat::vk;

// Every note the engine starts has this velocity, however the key was struck.
constexpr int32_t fixedVelocity = 100;
// The upper computer-key row starts at this key index (shift 0).
constexpr int32_t firstUpperRowKey = 30;
constexpr int32_t transposeLimit = 60;

const TRect unsetRect{0, 1000000, 0, 1000000};

} // namespace

// ============================================================== lifetime

MidiSynth::MidiSynth(Options& options, ScControls& controls) : options_(options), controls_(controls)
{
    // What is played is kept from the first message the engine sends.
    performanceCapture().restart(plat::timeGetTime());
    closeRect = minimiseRect = siteRect = unsetRect;
    for (TRect& r : transposeRects)
        r = unsetRect;

    pageName = "kelvara-virtual-piano-keyboard.html";
    // -2: no device chosen yet. The choice made here is kept and saved.
    if (options_.midiDevice == -2)
        options_.midiDevice = defaultOutputDevice();
    // A device kept by name is looked for wherever it is now; when it is not
    // there the mapper plays for this run, and the stored choice stays so the
    // device is used again once it is back.
    selectOutput(findOutputDevice(options_.midiDevice, options_.midiDeviceName));
    resetOutput();

    instruments.resize(0);
    instruments.append(Instrument(0, -1));
    Instrument& v = voice();
    v.active = true;
    v.setProgram(0);
    v.transpose = 0;
    v.volume = 0.75;
    v.sendVolume(1.0);

    sustainOn = false;
    sharedBaseNote = 24;
    form = nullptr;
    keyboardX = keyboardY = 0;
    for (bool& k : keysDown)
        k = false;
    quitRequest = false;
    draggingWindow = false;
    mouseKey = -1;
    mouseHold = false;
    openMenu = -1;
    minimiseRequest = false;
    keyMapShift = 0;

    // Input plays the instrument, so it opens once the instrument is there.
    plat::midiInOpenOwnPorts();
    chooseInput(options_.midiInputName);
}

MidiSynth::~MidiSynth()
{
    // Nothing may arrive after the notes it holds have ended.
    plat::midiInCloseAll();
    releaseAllInputNotes();
    closeOutput();
    // The controls must not draw into a picture that is gone.
    ControlContext& context = controlContext();
    if (context.targetImage == &picture) {
        context.drawingEnabled = 0;
        context.targetImage = nullptr;
        context.windowCanvas = nullptr;
    }
}

// ============================================================== service turn

void MidiSynth::poll()
{
    readMidiInput();
    expireDisplayMessage();
    for (Instrument& i : instruments)
        i.poll();
    if (plat::appIsActive())
        return;
    // Inactive: nothing can be played, so slow the loop down and let go of
    // every key whose release would never reach us.
    plat::Sleep(20);
    releaseComputerKeys();
    if (mouseHold)
        endHold();
}

uint32_t MidiSynth::waitLimit() const
{
    bool holding = mouseHold;
    for (bool k : keysDown)
        holding = holding || k;
    // The inactive turn lets go of them; it must not wait for input that
    // may never come.
    if (holding && !plat::appIsActive())
        return 0;
    const uint32_t now = plat::timeGetTime();
    uint32_t limit = plat::noWaitLimit;
    // The display shows the instrument again on time.
    if (!displayMessage_.empty()) {
        const int32_t ahead = static_cast<int32_t>(displayMessageUntil_ - now);
        if (ahead <= 0)
            return 0;
        limit = static_cast<uint32_t>(ahead);
    }
    for (const Instrument& i : instruments) {
        int32_t due = 0;
        if (!i.nextDueTime(due))
            continue;
        const int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(due) - now);
        if (ahead <= 0)
            return 0;
        if (static_cast<uint32_t>(ahead) < limit)
            limit = static_cast<uint32_t>(ahead);
    }
    return limit;
}

uint32_t MidiSynth::waitPolling(uint32_t ms)
{
    if (ms == 0)
        ms = 30;
    const uint32_t start = plat::timeGetTime();
    uint32_t elapsed = 0;
    for (;;) {
        poll();
        elapsed = plat::timeGetTime() - start;
        if (elapsed >= ms)
            return elapsed;
        // A one-millisecond nap between polls: the clock moves on (also the
        // tests' manual one) and the wait does not spin a core.
        plat::Sleep(1);
    }
}

// ============================================================== note path

void MidiSynth::pianoKey(int32_t index, bool release, bool retrigger)
{
    if (index == -1)
        return;
    holdKey(Holder::Player, index, release ? 0 : fixedVelocity, retrigger);
}

void MidiSynth::holdKey(Holder holder, int32_t index, int32_t velocity, bool retrigger)
{
    const bool press = velocity > 0;
    if (!press && (heldFromInput(index) || (holder == Holder::Input && heldLocally(index))))
        return;
    if (holder == Holder::Player) {
        // The player plays the drawn keys alone.
        if (press)
            startKey(index, velocity);
        else
            stopKey(index);
    } else if (press) {
        // Input plays every pitch, drawn or not.
        voice().playKey(index, velocity);
    } else {
        voice().releaseKey(index);
    }
    // A re-strike: the key stays drawn up for a moment so it can be seen.
    if (retrigger)
        waitPolling(0);
    if (press)
        keyboard.setKeyDown(index);
    else
        keyboard.setKeyUp(index);
    if (form)
        keyboard.draw(&form->canvas, false, keyboardX, keyboardY);
}

void MidiSynth::startKey(int32_t index, int32_t velocity)
{
    if (index < 0 || index >= keyboard.getKeyCount())
        return;
    Instrument& v = voice();
    v.playKey(index, velocity);
    v.poll();
}

void MidiSynth::stopKey(int32_t index)
{
    if (index < 0 || index >= keyboard.getKeyCount())
        return;
    voice().releaseKey(index);
}

// ============================================================== changed values

void MidiSynth::applyControl(const void* target)
{
    if (target == nullptr)
        return;
    Instrument& v = voice();
    if (target == &sustainOn) {
        v.sustain = sustainOn;
        sendSustain(sustainOn, v.channel);
        // The Space key changes the value behind the button's back. While
        // the dialog has the controls' picture, the button waits for the
        // redraw after the dialog.
        if (controlContext().targetImage == &picture)
            controls_.redrawBound(&sustainOn);
    } else if (target == &v.volume) {
        v.sendVolume(1.0);
    }
}

void MidiSynth::transposeBy(int32_t delta)
{
    Instrument& v = voice();
    int64_t t = delta == 0 ? 0 : static_cast<int64_t>(v.transpose) + delta;
    if (t > transposeLimit)
        t = transposeLimit;
    if (t < -transposeLimit)
        t = -transposeLimit;
    v.transpose = static_cast<int32_t>(t);
    v.silenceAll();
    // The device's pedal still holds the old pitches: lift it and press it
    // again so they end too.
    if (v.sustain) {
        sendSustain(false, v.channel);
        sendSustain(true, v.channel);
    }
    drawInstrumentDisplay();
}

void MidiSynth::selectorChose(const void* target, int32_t index)
{
    Instrument& v = voice();
    if (target != &v.program)
        return;
    v.setProgram(index);
    drawInstrumentDisplay();
}

void MidiSynth::endHold()
{
    if (mouseHold)
        mouseHold = false;
    if (mouseKey != -1) {
        pianoKey(mouseKey, true, false);
        mouseKey = -1;
    }
}

// ============================================================== computer keyboard

void MidiSynth::releaseComputerKeys()
{
    for (int32_t v = 0; v < 256; ++v)
        if (keysDown[v])
            keyUp(v);
}

void MidiSynth::keyDown(int32_t key)
{
    if (key < 0 || key > 255)
        return;
    // Auto-repeat and a second key-down before the key-up change nothing.
    if (keysDown[key])
        return;
    keysDown[key] = true;

    if (key == vk::Escape) {
        quitRequest = true;
        return;
    }
    if (key == vk::Space) {
        sustainOn = true;
        applyControl(&sustainOn);
        return;
    }
    if (key == vk::F1) {
        options_.showKeyAssignment = !options_.showKeyAssignment;
        drawKeyAssignments();
    }
    if (key >= vk::F5 && key <= vk::F7) {
        keyMapShift = (key - vk::F5) * 12;
        // Held upper-row keys are let go while the map still has their old
        // meaning, so each note that sounds is the one that ends.
        for (int32_t u = 0; u < 256; ++u)
            if (keysDown[u] && keyboard.keyForVirtualKey(u) >= firstUpperRowKey)
                keyUp(u);
        keyboard.setUpperRowShift(keyMapShift);
        drawKeyAssignments();
        return;
    }
    if (key == vk::F9) {
        savePlayed();
        return;
    }
    if (key == vk::PageUp) {
        transposeBy(12);
        return;
    }
    if (key == vk::PageDown) {
        transposeBy(-12);
        return;
    }

    const int32_t index = keyboard.keyForVirtualKey(key);
    bool retrigger = false;
    // Already down (held by the mouse): strike it again.
    if (keyboard.isKeyDown(index)) {
        pianoKey(index, true, false);
        retrigger = true;
    }
    if (index != -1)
        pianoKey(index, false, retrigger);
}

void MidiSynth::keyUp(int32_t key)
{
    if (key < 0 || key > 255)
        return;
    keysDown[key] = false;
    if (key == vk::Space) {
        sustainOn = false;
        applyControl(&sustainOn);
        return;
    }
    const int32_t index = keyboard.keyForVirtualKey(key);
    if (index != -1)
        pianoKey(index, true, false);
}
