#pragma once
// Test controls of the headless backend: a manual clock, a recording MIDI
// device list, scripted input and settable folders. Only tests and the
// snapshot tool include this; program code sees the ordinary seams.
#include "platform/Form.h"
#include "platform/MidiInput.h"
#include "platform/PixelSurface.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace headless {

// Back to a fresh state: clock 0, no devices, no events, empty logs,
// application active, folders empty, 1920 x 1080 screen, scale 1, US key
// labels.
void reset();

// --- clock: only Sleep, waitForInput and these move it ---
// A wait without limit (plat::noWaitLimit) that finds nothing due moves the
// clock to the next queued event or to the next timer of a visible form,
// whichever comes first, as a real backend would sleep until then. With
// neither it moves on by idleWaitMs, so a loop that waits for nothing still
// sees time pass instead of hanging the test.
constexpr uint32_t idleWaitMs = 1000;
uint32_t now();
void setNow(uint32_t ms);
void advance(uint32_t ms);

// --- MIDI ---
void setMidiDevices(const std::vector<std::string>& names);
void setPreferredMidiDevice(int32_t id);          // -2: none
void setDeviceQueryFails(int32_t id, bool fails); // name query fails: left out of the list
void setOpenFails(int32_t id, bool fails);        // id -1 is the mapper

enum class MidiOp { Open, Reset, Close, Short };
struct MidiRecord {
    uint32_t time;
    MidiOp op;
    int32_t device;   // device id, -1 the mapper
    uint32_t message; // packed, for Short
    uint8_t status() const { return message & 0xFF; }
    uint8_t data1() const { return (message >> 8) & 0xFF; }
    uint8_t data2() const { return (message >> 16) & 0xFF; }
};
const std::vector<MidiRecord>& midiLog();
void clearMidiLog();
// Every device currently open (handles not yet closed).
int32_t openDeviceCount();

// --- MIDI input ---
// The input devices the system lists now, in its order. Our own ports are
// there once midiInOpenOwnPorts has run.
void setMidiInputDevices(const std::vector<std::string>& names);
void setInputOpenFails(int32_t id, bool fails);
// A message arrives from a source now, as a backend's thread would queue it:
// a waitForInput ends at once. A message other than a channel message is
// dropped at once, as every backend does; midiInRead drops one whose source
// is not open then (the chosen device closed, our own ports never opened),
// as no system delivers there. Closing the chosen device queues its "gone".
void deliverMidiIn(plat::MidiInSource source, uint32_t message);
// The source is disconnected or its device vanished.
void deliverMidiInGone(plat::MidiInSource source);
// The same arriving at a moment of the manual clock: a wait ends then, as
// for the other scripted input, and midiInRead gives it from then on.
void postMidiIn(uint32_t at, plat::MidiInSource source, uint32_t message);
void postMidiInGone(uint32_t at, plat::MidiInSource source);
enum class MidiInOp { OpenOwnPorts, Open, Close, CloseAll };
struct MidiInRecord {
    uint32_t time;
    MidiInOp op;
    int32_t device;   // Open: the id asked for; else -1
    std::string name; // Open: the device's name when it opened
    bool operator==(const MidiInRecord&) const = default;
};
const std::vector<MidiInRecord>& midiInLog();
// The chosen input device's id as it was opened, -1 when none is open.
int32_t openInputDevice();
bool ownInputPortsOpen();
// Events queued and not yet read, due or not.
int32_t pendingMidiIn();

// --- files ---
void setProgramFolder(const std::string& folder);
void setUserConfigFolder(const std::string& folder);
void setInstalledDataFolder(const std::string& folder);
// Empty (the default): the program knows no music folder.
void setUserMusicFolder(const std::string& folder);
// The wall clock (plat::wallClockMs) when now() is 0; it moves with now().
void setWallClockAtZero(int64_t wallMs);
// The program sees this folder as one it cannot write (tests run with rights
// that no file mode denies); empty for none.
void setReadOnlyFolder(const std::string& folder);

// --- screen, pointer, focus ---
void setScreenSize(int32_t width, int32_t height);
void setCursorPos(int32_t x, int32_t y); // screen coordinates
// The pixel scale (1, 2 or 3): every window is shown that many times larger.
void setScale(int32_t scale);
// The whole application gains or loses the focus (another program's window
// is clicked). Losing it sends FormDeactivate to the focused form.
void setApplicationActive(bool active);
plat::Form* focusedForm();
bool minimised();
bool priorityRaised();
int32_t timerPeriodDepth(); // timeBeginPeriod minus timeEndPeriod calls

// --- keyboard layout ---
void setKeyLabel(int32_t virtualKey, uint8_t ch);

// --- shell ---
const std::vector<std::string>& shellLog();

// --- message boxes (showErrorMessage), in the order shown ---
struct ErrorMessage {
    std::string title;
    std::string text;
};
const std::vector<ErrorMessage>& errorMessages();

// --- scripted input: queued at a time on the manual clock, delivered by
// processMessages once the clock has reached it, in posting order ---
// Keys go to the focused form at delivery time (dropped when none).
void postKeyDown(uint32_t at, uint16_t vk, plat::ShiftState shift = 0);
void postKeyUp(uint32_t at, uint16_t vk, plat::ShiftState shift = 0);
// Mouse events go to the given form, in its window's pixels (its client
// coordinates times the scale, as a desktop reports them); the pointer
// position moves there too.
void postMouseDown(uint32_t at, plat::Form* form, plat::MouseButton button, int32_t x, int32_t y,
                   plat::ShiftState shift = 0);
void postMouseMove(uint32_t at, plat::Form* form, int32_t x, int32_t y, plat::ShiftState shift = 0);
void postMouseUp(uint32_t at, plat::Form* form, plat::MouseButton button, int32_t x, int32_t y,
                 plat::ShiftState shift = 0);
void postClose(uint32_t at, plat::Form* form);
void postApplicationActive(uint32_t at, bool active);
// Anything else a test wants done inside the message loop at a given time.
void postCall(uint32_t at, std::function<void()> call);
int32_t pendingEvents();

// Called at the start of every processMessages (a test's watcher).
void setPumpHook(std::function<void()> hook);

// --- presenting ---
// Rectangles presented for a form since the last call (and cleared), in its
// window's pixels.
std::vector<TRect> takePresented(plat::Form* form);
// What the screen shows of the form: its picture as last presented,
// enlarged by the scale (empty before the first present).
const PixelSurface& screenPicture(plat::Form* form);
int32_t paintCount(plat::Form* form);

} // namespace headless
