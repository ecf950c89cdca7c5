#pragma once
// MidiSynth: the performance engine. It owns the instrument that sounds, the
// drawn piano keyboard, the off-screen picture of the main window and the
// panel's geometry, and it receives every key and mouse event of the main
// window. Every key that sounds goes through holdKey: the player's through
// pianoKey, MIDI input's through inputNote.
//
// The operations live in five files:
//   MidiSynth.cpp        construction, the service turn, the note path and
//                        the rule of held keys (holdKey), sustain, volume,
//                        transposition, program, the computer keys
//   MidiSynthInput.cpp   MIDI input: what a keyboard or a sequencer plays
//                        into the program, who holds a key from where, and
//                        the chosen input device
//   MidiSynthLayout.cpp  the panel picture, the controls, the display and
//                        the key labels
//   MidiSynthMouse.cpp   mouse playing, the panel's buttons, the two menus
//                        (the Output menu's choice, chooseOutput), the
//                        instrument grid and the window drag
//   MidiSynthRecordings.cpp  saving what was played, the recordings folder
//
// Until buildLayout gives it a window, every input and drawing operation is
// inert; the instrument and the port already work.
#include "app/PanelColours.h"
#include "base/Llist.h"
#include "gfx/DisplayPanel.h"
#include "gfx/Limage.h"
#include "keyboard/PianoKeyboard.h"
#include "midi/Instrument.h"
#include "midi/StepControl.h"
#include "platform/Form.h"
#include "platform/MidiInput.h"
#include "platform/Types.h"

#include <cstdint>

class Options;
class TFmain;
struct ScControls;

class MidiSynth {
  public:
    // Opens the stored output device (or the default one, which is then
    // stored) and sets up instrument 0 on channel 0: program 0, volume 0.75.
    // options and controls must outlive the engine.
    MidiSynth(Options& options, ScControls& controls);
    // Closes the input, ends the notes it holds, then resets and closes the
    // output device.
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // --- engine ---
    void poll();
    // How long the main loop may wait for input before poll has work of its
    // own: a note due to start or end, or held input to let go of while the
    // application is inactive. plat::noWaitLimit when only input can make
    // work.
    uint32_t waitLimit() const;
    bool quitRequested() const { return quitRequest; }
    // The single path by which keys sound or stop; index -1 does nothing.
    void pianoKey(int32_t index, bool release, bool retrigger);
    void startKey(int32_t index, int32_t velocity);
    void stopKey(int32_t index);
    // Polls until ms (0 means 30) have passed; returns the time that passed.
    uint32_t waitPolling(uint32_t ms);
    // Acts on a value a control or key changed in place (null: nothing).
    void applyControl(const void* target);
    void transposeBy(int32_t delta);
    void selectorChose(const void* target, int32_t index);
    void endHold();
    // Lets go of every computer key held, as its key-up would.
    void releaseComputerKeys();

    // --- computer keyboard (virtual-key codes 0-255) ---
    void keyDown(int32_t key);
    void keyUp(int32_t key);

    // --- MIDI input (MidiSynthInput.cpp) ---
    // Acts on every input event waiting, in order of arrival.
    void readMidiInput();
    void midiInMessage(plat::MidiInSource source, uint32_t message);
    // Ends every note the source holds, as its note-offs would.
    void releaseInputNotes(plat::MidiInSource source);
    void releaseAllInputNotes();
    // Opens the input device of that name as the chosen one (empty: none);
    // a device not in the list leaves none open. The name is kept either way.
    void chooseInput(const AnsiString& name);
    // The name of the input device open now; empty when none is.
    const AnsiString& openInputName() const { return openInputName_; }
    bool heldFromInput(int32_t index) const;
    // An Output-menu choice: stored by index and name, opened, and given the
    // current program and volume; the notes input holds end first.
    void chooseOutput(int32_t device, const AnsiString& name);

    // --- what was played (MidiSynthRecordings.cpp) ---
    // Something was played since the start or the last save.
    bool canSavePlayed() const;
    // Saves it into the recordings folder; the display tells how it went.
    void savePlayed();
    void openRecordingsFolder();
    // What the display tells instead of the instrument; empty: the
    // instrument shows.
    const AnsiString& displayMessage() const { return displayMessage_; }

    // --- mouse, in client pixels; buttons 1 left, 2 right, 0 middle ---
    void mouseDown(int32_t x, int32_t y, int32_t button);
    void mouseMove(int32_t x, int32_t y, bool left, bool right);
    void mouseUp(int32_t x, int32_t y, int32_t button, bool leftHeld);

    // --- layout and painting ---
    void buildLayout(TFmain* newForm);
    void rebuildLayout();
    void drawKeyboard(bool direct);
    void buildControls();
    void drawInstrumentDisplay();
    void drawKeyAssignments();
    // The pointer shape the engine last gave the window.
    plat::CursorShape cursorShape() const { return cursor_; }

    // --- state ---
    Llist<Instrument> instruments; // exactly one, on channel 0
    StepControl stepControl;
    bool sustainOn = false;
    Llist<AnsiString> panelLabels;
    int32_t keyMapShift = 0; // upper-row shift: 0, 12 or 24
    int32_t openMenu = -1;
    bool keysDown[256] = {};
    bool quitRequest = false;
    TRect closeRect;
    TRect minimiseRect;
    TFmain* form = nullptr;
    TColor panelColour = 0;
    int32_t keyboardX = 0;
    int32_t keyboardY = 0;
    DisplayPanel instrumentDisplay;
    TRect transposeRects[5];
    Llist<TRect> labelRects;
    TRect siteRect;
    TPoint dragStartCursor;
    int32_t mouseKey = -1;
    TPoint dragStartWindow;
    bool draggingWindow = false;
    bool mouseHold = false;
    Limage picture; // the whole window, 980 x 290 once laid out
    PianoKeyboard keyboard;
    bool minimiseRequest = false;

    static constexpr int32_t pictureWidth = 980;
    static constexpr int32_t pictureHeight = 290;

  private:
    Instrument& voice() { return instruments.at(0); }
    bool drawingLive() const;
    bool inDragArea(int32_t x, int32_t y) const;
    void setCursor(plat::CursorShape shape);
    // The display panel with these texts, for now.
    void paintDisplay(const AnsiString& label, const AnsiString& text);
    // A message in the display for a few seconds, instead of the instrument.
    void showDisplayMessage(const AnsiString& label, const AnsiString& text);
    void expireDisplayMessage();
    // The two panel menus; they run a nested loop until a choice or a cancel.
    void openPanelMenu(int32_t label, int32_t button);
    void mainMenuAction(int32_t item);
    void openInstrumentGrid();
    // Who holds a key down: the player, whose computer keys and mouse hand a
    // key over between them by a re-strike, and MIDI input.
    enum class Holder { Player, Input };
    // The one rule of a key: it sounds, and is drawn down, until every holder
    // has let go. Presses the key at index for the holder (velocity > 0) or
    // lets go of it (0), which does nothing while another holder keeps it;
    // the key is drawn as it now is.
    void holdKey(Holder holder, int32_t index, int32_t velocity, bool retrigger);
    // A note-on (velocity > 0) or note-off from input, at a MIDI pitch.
    void inputNote(plat::MidiInSource source, int32_t pitch, int32_t velocity);
    // A computer key or the mouse holds the key at this index.
    bool heldLocally(int32_t index) const;

    Options& options_;
    ScControls& controls_;
    PanelColours colours_{};
    plat::CursorShape cursor_ = plat::CursorShape::HandPoint;

    // Pitches held from each way in, by their incoming pitch.
    bool inputHeld_[plat::midiInSourceCount][128] = {};
    AnsiString openInputName_;
    bool readingInput_ = false;
    AnsiString displayMessage_;
    uint32_t displayMessageUntil_ = 0;
};
