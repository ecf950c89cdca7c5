// Mouse playing and the panel: the left button plays and glides from key to
// key, the right button holds the mouse note, the controls and transpose
// buttons, the close cross and minimise bar, the web address, the window
// drag in the title strip, the "Piano" and "Output" menus and the
// instrument grid.
#include "app/MidiSynth.h"

#include "app/Options.h"
#include "app/Wmain.h"
#include "gfx/Colour.h"
#include "gfx/Geometry.h"
#include "gfx/ScControls.h"
#include "midi/GeneralMidi.h"
#include "midi/MidiPort.h"
#include "platform/Application.h"
#include "platform/MidiInput.h"
#include "windows/PageLinks.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/Wselector.h"

namespace {

constexpr int32_t labelPiano = 0;
constexpr int32_t labelOutput = 1;

// Items of the "Piano" menu, by position.
enum MainMenuItem : int32_t {
    itemKeyAssignments,
    itemWhiteModel,
    itemHotKeys,
    itemHelp,
    itemAbout,
    itemMoreApps,
    itemSavePlayed,
    itemRecordingsFolder,
    itemExit,
};

// Semitones of the transpose buttons "-12", "-", "0", "+", "+12"; 0 resets.
constexpr int32_t transposeSteps[5] = {-12, -1, 0, 1, 12};

AnsiString checked(bool on, const AnsiString& text)
{
    return on ? "#" + text : text;
}

// The heading of the Output menu's input devices: greyed, with a separator
// line above it.
constexpr const char* inputHeading = "-@MIDI input";

// The input devices whose name can be queried, in system order.
void listInputDevices(Llist<AnsiString>& names)
{
    names.resize(0);
    const int32_t count = plat::midiInNumDevs();
    for (int32_t id = 0; id < count; ++id) {
        AnsiString name;
        if (plat::midiInDeviceName(id, name))
            names.append(name);
    }
}

} // namespace

bool MidiSynth::inDragArea(int32_t x, int32_t y) const
{
    return y < 60 && siteRect.Right < x && x < minimiseRect.Left;
}

void MidiSynth::setCursor(plat::CursorShape shape)
{
    if (shape == cursor_ || form == nullptr)
        return;
    cursor_ = shape;
    form->setCursor(shape);
}

// ============================================================== press

void MidiSynth::mouseDown(int32_t x, int32_t y, int32_t button)
{
    // With a pop-up open, a click on the main window only closes the pop-up.
    if (Fselector != nullptr && Fselector->visible()) {
        Fselector->close();
        return;
    }
    if (form == nullptr)
        return;

    int32_t px = x;
    int32_t py = y;
    const bool reissued = button < 0;
    if (reissued) {
        // A menu closed without a choice: act where the pointer is now.
        const TPoint cursor = form->screenToClient(plat::cursorPos());
        px = cursor.X;
        py = cursor.Y;
        button = -button;
    }

    applyControl(controls_.mouseDown(px, py));

    if (!reissued && button == 1) {
        const int32_t old = mouseKey;
        if (mouseHold)
            pianoKey(old, true, false);
        mouseKey = keyboard.keyAt(x - keyboardX, y - keyboardY);
        bool retrigger = false;
        // Held by a computer key: strike it again.
        if (mouseKey != -1 && keyboard.isKeyDown(mouseKey)) {
            pianoKey(mouseKey, true, false);
            retrigger = true;
        }
        if (mouseHold && mouseKey == old)
            retrigger = true;
        pianoKey(mouseKey, false, retrigger);
    }
    // Only a real right press takes the hold. A press issued again after a
    // menu carries the button that opened the menu, which may have been
    // let go of meanwhile: its hold would keep the next mouse note sounding
    // after every button is up.
    if (button == 2 && !reissued)
        mouseHold = true;

    for (int32_t i = 0; i <= labelRects.top; ++i) {
        if (pointInRect(px, py, labelRects.at(i))) {
            openPanelMenu(i, button);
            return;
        }
    }

    for (int32_t i = 0; i < 5; ++i) {
        if (pointInRect(px, py, transposeRects[i])) {
            transposeBy(transposeSteps[i]);
            break;
        }
    }

    if (pointInRect(px, py, closeRect))
        quitRequest = true;
    if (pointInRect(px, py, minimiseRect)) {
        minimiseRequest = true;
        return;
    }
    if (pointInRect(px, py, siteRect)) {
        openWebPage();
        return;
    }

    dragStartCursor = plat::cursorPos();
    dragStartWindow = {form->left(), form->top()};
    draggingWindow = inDragArea(px, py);
    if (pointInRect(px, py, instrumentDisplay.rect))
        openInstrumentGrid();
}

// ============================================================== menus

void MidiSynth::openPanelMenu(int32_t label, int32_t button)
{
    if (Fselector == nullptr || (label != labelPiano && label != labelOutput))
        return;
    const TRect& r = labelRects.at(label);
    const TPoint menuAt = form->clientToScreen({r.Left + 6, r.Top + 21});
    const int32_t menuX = menuAt.X;
    const int32_t menuY = menuAt.Y;

    Llist<AnsiString> items;
    Llist<AnsiString> devices; // the Output menu's, as they are now
    Llist<AnsiString> inputs;  // the input devices below them
    int32_t firstInput = -1;   // the item of the first input device
    if (label == labelPiano) {
        items.append(checked(options_.showKeyAssignment, "Show Key Assignments|F1"));
        items.append(checked(options_.whiteModel, "White Model"));
        items.append("-Hot Keys...");
        items.append("Help...");
        items.append("About...");
        items.append("More Apps at " + siteAddress + "...");
        // Greyed while there is nothing to save.
        items.append(canSavePlayed() ? "-Save what I played|F9" : "-@Save what I played|@F9");
        items.append("Open recordings folder");
        items.append("-Exit");
    } else {
        listOutputDevices(devices);
        items.append(midiMapperName);
        // A device's name is shown as it is, never read as item markers.
        for (int32_t i = 0; i <= devices.top; ++i)
            items.append(literalItem(devices.at(i)));
        // Position p stands for device p - 1: "Midi Mapper" is device -1.
        // The mark goes to the device that plays, which is not the stored
        // one when that has gone.
        const int32_t current = selectedOutputDevice(devices) + 1;
        if (current >= 0 && current <= items.top)
            items.at(current) = "#" + items.at(current);
        // With no input device the menu is the output list alone.
        listInputDevices(inputs);
        if (inputs.count() > 0) {
            items.append(inputHeading);
            items.append(openInputName_.empty() ? "#None" : "None");
            firstInput = items.count();
            bool marked = false;
            for (const AnsiString& name : inputs) {
                const bool open = !marked && name == openInputName_;
                marked = marked || open;
                AnsiString item = literalItem(name);
                if (open)
                    item.insert(item.begin(), '#');
                items.append(item);
            }
        }
    }

    openMenu = label;
    const int32_t chosen = Fselector->showMenu(items, -1, menuX, menuY);
    openMenu = -1;
    // A key only cancels.
    if (Fselector->closedByKey)
        return;
    if (chosen == -1) {
        // Closed by a click elsewhere or by the pointer on the other label:
        // that press now acts where the pointer is (it may open the other
        // menu or press a button).
        mouseDown(menuX, menuY, -button);
        return;
    }
    if (label == labelPiano) {
        mainMenuAction(chosen);
        return;
    }
    if (firstInput >= 0 && chosen >= firstInput - 2) {
        // The heading is no choice.
        if (chosen == firstInput - 1)
            chooseInput("");
        else if (chosen >= firstInput)
            chooseInput(inputs.at(chosen - firstInput));
        return;
    }
    chooseOutput(chosen - 1, chosen == 0 ? AnsiString(midiMapperName) : devices.at(chosen - 1));
}

void MidiSynth::chooseOutput(int32_t device, const AnsiString& name)
{
    options_.midiDevice = device;
    options_.midiDeviceName = name;
    // Input notes end on the device that plays them, before it goes.
    releaseAllInputNotes();
    // The list may have moved while the menu was up: the device is found by
    // the name it was chosen by.
    selectOutput(findOutputDevice(device, name));
    // The new device plays what the panel shows, as the one opened at
    // start-up does.
    Instrument& v = voice();
    sendProgramChange(v.program, v.channel);
    v.sendVolume(1.0);
    // Held notes keep sounding on the new device as the button shows.
    if (v.sustain)
        sendSustain(true, v.channel);
}

void MidiSynth::mainMenuAction(int32_t item)
{
    switch (item) {
    case itemKeyAssignments:
        options_.showKeyAssignment = !options_.showKeyAssignment;
        drawKeyAssignments();
        break;
    case itemWhiteModel:
        options_.whiteModel = !options_.whiteModel;
        rebuildLayout();
        break;
    case itemHotKeys:
        if (Fdialog != nullptr) {
            // The dialog takes the keyboard, and the main window ignores
            // the mouse while it is up: no release of what is held now
            // would reach the engine, so let go of it here.
            releaseComputerKeys();
            endHold();
            showHotKeys();
            // A pedal let go while the dialog was up shows now.
            controls_.drawAll();
        }
        break;
    case itemHelp:
        openHelpPage();
        break;
    case itemAbout:
        if (FfreeAppsSplashScreen != nullptr) {
            // The about window takes the keyboard until it closes: key-ups
            // go to it, so the held keys are let go of now. The main window
            // still gets the mouse.
            releaseComputerKeys();
            FfreeAppsSplashScreen->showSplash(true);
        }
        break;
    case itemMoreApps:
        openWebPage();
        break;
    case itemSavePlayed:
        savePlayed();
        break;
    case itemRecordingsFolder:
        openRecordingsFolder();
        break;
    case itemExit:
        quitRequest = true;
        break;
    default:
        break;
    }
}

void MidiSynth::openInstrumentGrid()
{
    if (Fselector == nullptr)
        return;
    Instrument& v = voice();
    Llist<AnsiString> names;
    for (int32_t p = 0; p < 128; ++p)
        names.append(programName(p));
    // Centred under the display, across the middle of the window.
    const TPoint anchor = form->clientToScreen({form->clientWidth() / 2, instrumentDisplay.rect.Bottom + 3});
    Fselector->showGrid(&v.program, names, v.program, 16, 8, anchor, scaleColour(instrumentDisplay.colour, 1.1f));
}

// ============================================================== move

void MidiSynth::mouseMove(int32_t x, int32_t y, bool left, bool right)
{
    if (form == nullptr)
        return;

    plat::CursorShape shape = plat::CursorShape::Arrow;
    if (inDragArea(x, y)) {
        shape = plat::CursorShape::SizeAll;
    } else {
        bool overLink = pointInRect(x, y, minimiseRect) || pointInRect(x, y, closeRect) || pointInRect(x, y, siteRect);
        for (int32_t i = 0; i <= labelRects.top && !overLink; ++i)
            overLink = pointInRect(x, y, labelRects.at(i));
        if (overLink)
            shape = plat::CursorShape::HandPoint;
    }
    setCursor(shape);

    // With a menu open, the pointer on the other label switches menus: the
    // open one closes, and its press is issued again at the pointer.
    if (openMenu != -1) {
        for (int32_t i = 0; i <= labelRects.top; ++i) {
            if (i != openMenu && pointInRect(x, y, labelRects.at(i))) {
                if (Fselector != nullptr)
                    Fselector->close();
                return;
            }
        }
    }

    if (!left && !right && mouseHold)
        endHold();
    if (!left)
        return;

    if (draggingWindow) {
        const TPoint cursor = plat::cursorPos();
        const int32_t nx = cursor.X - dragStartCursor.X + dragStartWindow.X;
        const int32_t ny = cursor.Y - dragStartCursor.Y + dragStartWindow.Y;
        if (nx != form->left() || ny != form->top())
            form->setPosition(nx, ny);
        return;
    }

    // Gliding: each key under the pointer sounds in turn.
    const int32_t k = keyboard.keyAt(x - keyboardX, y - keyboardY);
    if (k != mouseKey) {
        const int32_t old = mouseKey;
        mouseKey = k;
        pianoKey(old, true, false);
        if (k != -1)
            pianoKey(k, false, false);
    }

    applyControl(controls_.mouseDrag(x, y));
}

// ============================================================== release

void MidiSynth::mouseUp(int32_t x, int32_t y, int32_t button, bool leftHeld)
{
    (void)x, (void)y;
    if (form == nullptr)
        return;
    draggingWindow = false;
    if (button == 1 && !mouseHold) {
        pianoKey(mouseKey, true, false);
        mouseKey = -1;
    }
    if (button == 2) {
        if (!leftHeld)
            endHold();
        else
            // The hold ends with its button; the note stays under the left
            // button, whose release now ends it. A hold kept past both
            // releases would sound until the mouse happened to move.
            mouseHold = false;
    }
    controls_.mouseUp();
}
