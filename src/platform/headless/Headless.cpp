// The headless backend: every seam of src/platform, in memory.
//
// What it gives: a manual clock that only Sleep and the waits move, MIDI
// devices that record every message with its time, in-memory windows whose
// pictures tests read, input scripted at moments of that clock, settable
// folders over the real file system. What it lacks: a screen (presenting
// records the rectangles), a window manager (focus follows the rules the
// desktop backends see: a shown window takes it unless it is a pop-up, a
// hidden one hands it to the main window), sound.
//
// Contents
//   state           one struct holding the whole simulated desktop
//   clock           timeGetTime, Sleep, waits
//   MIDI            recording devices
//   MIDI input      scripted devices and a queue of what they send
//   files           settable folders over the real file system
//   forms           in-memory windows with their pictures
//   application     the event queue and processMessages
//   test controls   the headless:: functions of Headless.h
#include "platform/headless/Headless.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Form.h"
#include "platform/Keys.h"
#include "platform/MidiDevices.h"
#include "platform/MidiInput.h"
#include "platform/MidiMessage.h"
#include "platform/Shell.h"
#include "platform/Time.h"
#include "platform/core/Core.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>
#include <map>
#include <set>

namespace core = plat::core;

// Adds to the state shared with core the memory that stands in for a real window. The picture is
// painted into the inherited surface over pixels, and a present enlarges it into screen. The
// form's constructor allocates this object and its destructor deletes it.
struct plat::Form::Impl : core::FormState {
    // Storage behind the inherited surface; resizePicture allocates the two together, so neither
    // may be resized on its own.
    std::vector<uint8_t> pixels;
    // What the screen shows of the window: the picture enlarged by the scale.
    std::vector<uint8_t> screen;
    // Describes screen. Its width and height are compared with the form's at each present to
    // decide whether the memory must be allocated again.
    PixelSurface screenSurface;
    // Grows with each present until takePresented empties it or reset clears it.
    std::vector<TRect> presented;
};

// ============================================================== state

namespace {

// Key events go to whichever form has the focus when they are dispatched. Mouse and Close events
// name their form, Active carries its new state in flag, and Call carries a function.
enum class EventKind { KeyDown, KeyUp, MouseDown, MouseMove, MouseUp, Close, Active, Call };

// One scripted input. Which fields mean anything depends on kind; the others keep their defaults.
struct Event {
    // Compared with the clock by signed difference, never with a plain less-than, so the order
    // survives the 32-bit clock wrapping round to 0.
    uint32_t at = 0;
    // Counts postings, not time. processMessages uses it to tell events queued before a pass from
    // those added during it.
    uint64_t seq = 0;
    EventKind kind = EventKind::Call;
    // Not owned. The form's destructor sets it to null in events still queued, so dispatch must
    // test it before use.
    plat::Form* form = nullptr;
    uint16_t key = 0;
    plat::MouseButton button = plat::MouseButton::Left;
    int32_t x = 0, y = 0;
    plat::ShiftState shift = 0;
    bool flag = false;
    std::function<void()> call;
};

// Fills the map with the characters on a US keyboard, discarding what was there. A key left out
// has no label, and keyLabelChar answers 0 for it.
void usKeyLabels(std::map<int32_t, uint8_t>& labels)
{
    labels.clear();
    // For letters and digits the virtual key code is the ASCII code, so 'A' (65) is both the key
    // and the label.
    for (int c = 'A'; c <= 'Z'; ++c)
        labels[c] = static_cast<uint8_t>(c);
    for (int c = '0'; c <= '9'; ++c)
        labels[c] = static_cast<uint8_t>(c);
    namespace vk = plat::vk;
    labels[vk::Space] = ' ';
    const std::pair<int32_t, char> oem[] = {{vk::Semicolon, ';'},    {vk::Equals, '='},      {vk::Comma, ','},
                                            {vk::Minus, '-'},        {vk::Period, '.'},      {vk::Slash, '/'},
                                            {vk::Grave, '`'},        {vk::LeftBracket, '['}, {vk::Backslash, '\\'},
                                            {vk::RightBracket, ']'}, {vk::Apostrophe, '\''}};
    // Inside this loop vk is the key code from the pair and hides the namespace alias of the same
    // name.
    for (auto [vk, ch] : oem)
        labels[vk] = static_cast<uint8_t>(ch);
}

// Everything here returns to its initializer when reset assigns a fresh State, so a new member
// needs a default value but no line in reset. The woken flag and the forms live outside and are
// reset separately.
struct State {
    // Run again for the fresh State that reset builds, which is how labels changed by setKeyLabel
    // go back to the US ones.
    State() { usKeyLabels(keyLabels); }
    uint32_t clock = 0;
    std::vector<std::string> devices;
    // Device ids whose name cannot be read; midiOutDeviceName returns false for them although
    // midiOutNumDevs still counts them.
    std::set<int32_t> queryFails;
    // Ids that exist but refuse to open, as if another program held them.
    std::set<int32_t> openFails;
    int32_t preferredDevice = -2;
    std::vector<headless::MidiRecord> log;
    // One device may appear under several handles, since midiOutOpen does not refuse a second
    // open.
    std::map<plat::MidiHandle, int32_t> openHandles; // handle -> device id
    std::vector<std::string> inputs;
    std::set<int32_t> inputOpenFails;
    // The id of the one chosen input device, or -1 when none is open. The program's own ports are
    // tracked apart from it, in ownPorts.
    int32_t openInput = -1;
    bool ownPorts = false;
    // What the input devices sent, each with the moment it arrives.
    struct Arrival {
        uint32_t at;
        plat::MidiInEvent event;
        // Queued before its source closed: it is read all the same, as a
        // device thread's queue keeps it.
        bool beforeClose = false;
    };
    // Kept sorted by arrival time through queueInput, so looking at the front is enough to know
    // whether anything is due.
    std::deque<Arrival> inputQueue;
    std::vector<headless::MidiInRecord> inputLog;
    // Starts at 1 because midiOutOpen hands back 0 when it fails.
    plat::MidiHandle nextHandle = 1;
    std::string programFolder = ".";
    std::string userConfigFolder;
    std::string dataFolder;
    std::string musicFolder;
    // The wall clock when the manual clock reads 0: 2026-12-18 14:03:27 UTC.
    int64_t wallAtZero = 1797602607000;
    int32_t screenW = 1920, screenH = 1080;
    // While false, neither showing a form nor clicking one gives it the focus.
    bool appActive = true;
    // Null when no form has the focus, which includes the time after the application was made
    // inactive. Not owned; a form being destroyed clears it.
    plat::Form* focus = nullptr;
    bool minimised = false;
    bool priority = false;
    // Begins minus ends: 0 when the calls balance, negative after an end without a begin.
    int32_t periodDepth = 0;
    std::map<int32_t, uint8_t> keyLabels;
    std::vector<std::string> shell;
    std::vector<headless::ErrorMessage> errorMessages;
    // Sorted by time, and by posting order within one moment. Add to it through post, because
    // eventDue and waitForInput look only at the front.
    std::deque<Event> events;
    uint64_t seq = 0;
    std::function<void()> hook;
    AnsiString title;
};

// Built on first use and kept for the whole run. reset assigns into the same object, so a
// reference to the State stays valid, but iterators and pointers into its containers do not.
State& st()
{
    static State s;
    return s;
}

// Set by wakeMainLoop, from any thread; the next wait ends at once.
std::atomic<bool> woken{false};

// Stamps the entry with the manual clock and names the device, not the handle, so two handles on
// one device look alike in the log.
void record(headless::MidiOp op, int32_t device, uint32_t message)
{
    st().log.push_back({st().clock, op, device, message});
}

// Moves the focus and tells the form that lost it; the one that gains it is not called. Passing
// null leaves no form focused, and passing the current holder does nothing.
void setFocus(plat::Form* f)
{
    State& s = st();
    if (s.focus == f)
        return;
    plat::Form* old = s.focus;
    // Stored before FormDeactivate runs, so a handler that asks active() already sees the new
    // holder, and one that moves the focus itself is not overwritten afterwards.
    s.focus = f;
    if (old)
        old->FormDeactivate();
}

} // namespace

// ============================================================== clock

uint32_t plat::timeGetTime()
{
    return st().clock;
}
uint32_t plat::GetTickCount()
{
    return st().clock;
}
// Follows the manual clock, so it moves only when that does. With the clock at 5000 it reads five
// seconds after wallAtZero.
int64_t plat::wallClockMs()
{
    return st().wallAtZero + st().clock;
}
// Converts as UTC, not in the machine's time zone, so the result is the same wherever the tests
// run.
plat::CivilTime plat::localTime(int64_t wallMs)
{
    // Rounds down for times before 1970 too: -1 ms gives (-1 - 999) / 1000 = -1, the last second
    // of 1969, where plain division would give 0.
    const time_t t = static_cast<time_t>(wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000);
    const tm* u = std::gmtime(&t);
    if (u == nullptr)
        return {1970, 1, 1, 0, 0, 0};
    // tm counts years from 1900 and months from 0, hence the two additions.
    return {u->tm_year + 1900, u->tm_mon + 1, u->tm_mday, u->tm_hour, u->tm_min, u->tm_sec};
}
// Returns at once and dispatches nothing. Events that become due meanwhile wait for the next
// processMessages.
void plat::Sleep(uint32_t ms)
{
    st().clock += ms;
}
void plat::timeBeginPeriod(uint32_t)
{
    ++st().periodDepth;
}
void plat::timeEndPeriod(uint32_t)
{
    --st().periodDepth;
}

// ============================================================== MIDI

int32_t plat::midiOutNumDevs()
{
    return static_cast<int32_t>(st().devices.size());
}

int32_t plat::midiOutPreferredDevice()
{
    return st().preferredDevice;
}

bool plat::midiOutDeviceName(int32_t id, AnsiString& name)
{
    State& s = st();
    if (id < 0 || id >= static_cast<int32_t>(s.devices.size()) || s.queryFails.count(id))
        return false;
    // Only the first 31 characters are handed out; midiInDeviceName gives input names whole.
    name = s.devices[id].substr(0, 31);
    return true;
}

// A failed open leaves handle at 0 and writes nothing to the log. Existence is tested first, so an
// unknown id reports a bad device even if it is also listed in openFails.
uint32_t plat::midiOutOpen(MidiHandle& handle, int32_t id)
{
    State& s = st();
    handle = 0;
    bool exists = id == midiMapperId || (id >= 0 && id < static_cast<int32_t>(s.devices.size()));
    if (!exists)
        return midiResultBadDevice;
    if (s.openFails.count(id))
        return midiResultAllocated;
    handle = s.nextHandle++;
    s.openHandles[handle] = id;
    record(headless::MidiOp::Open, id, 0);
    return midiResultOk;
}

// Only recorded: the handle stays open and usable.
uint32_t plat::midiOutReset(MidiHandle handle)
{
    auto it = st().openHandles.find(handle);
    if (it == st().openHandles.end())
        return midiResultBadHandle;
    record(headless::MidiOp::Reset, it->second, 0);
    return midiResultOk;
}

uint32_t plat::midiOutClose(MidiHandle handle)
{
    auto it = st().openHandles.find(handle);
    if (it == st().openHandles.end())
        return midiResultBadHandle;
    // Recorded before the erase, which would invalidate the iterator that still supplies the
    // device id.
    record(headless::MidiOp::Close, it->second, 0);
    st().openHandles.erase(it);
    return midiResultOk;
}

uint32_t plat::midiOutShortMsg(MidiHandle handle, uint32_t message)
{
    auto it = st().openHandles.find(handle);
    if (it == st().openHandles.end())
        return midiResultBadHandle;
    record(headless::MidiOp::Short, it->second, message);
    return midiResultOk;
}

// ============================================================== MIDI input

namespace {

void recordInput(headless::MidiInOp op, int32_t device = -1, const std::string& name = {})
{
    st().inputLog.push_back({st().clock, op, device, name});
}

// ChosenDevice is open while openInput holds an id; any other source counts as the program's own
// ports.
bool sourceOpen(plat::MidiInSource source)
{
    return source == plat::MidiInSource::ChosenDevice ? st().openInput >= 0 : st().ownPorts;
}

bool inputDue()
{
    const State& s = st();
    // The signed difference keeps working across the wrap: with the clock at 5 and an arrival at
    // 0xFFFFFFFB the difference is 10, so it is due. It holds while the two are less than 2^31 ms
    // apart.
    return !s.inputQueue.empty() && static_cast<int32_t>(s.clock - s.inputQueue.front().at) >= 0;
}

// Inserts by time. With arrivals at 10, 20 and 30 queued, a new one at 20 goes between 20 and 30.
void queueInput(uint32_t at, plat::MidiInEvent event, bool beforeClose = false)
{
    auto& q = st().inputQueue;
    // In order of arrival; the same moment keeps the order of queueing.
    auto it = std::upper_bound(q.begin(), q.end(), at,
                               [](uint32_t t, const auto& x) { return static_cast<int32_t>(t - x.at) < 0; });
    q.insert(it, {at, event, beforeClose});
}

} // namespace

int32_t plat::midiInNumDevs()
{
    return static_cast<int32_t>(st().inputs.size());
}

bool plat::midiInDeviceName(int32_t id, AnsiString& name)
{
    State& s = st();
    if (id < 0 || id >= static_cast<int32_t>(s.inputs.size()))
        return false;
    name = s.inputs[id];
    return true;
}

// Logged on every call, even if the ports are already open.
void plat::midiInOpenOwnPorts()
{
    st().ownPorts = true;
    recordInput(headless::MidiInOp::OpenOwnPorts);
}

uint32_t plat::midiInOpen(int32_t id)
{
    State& s = st();
    // The old device is closed before the new id is checked, so a refused open leaves no chosen
    // device open.
    midiInClose();
    if (id < 0 || id >= static_cast<int32_t>(s.inputs.size()))
        return midiResultBadDevice;
    if (s.inputOpenFails.count(id))
        return midiResultAllocated;
    s.openInput = id;
    recordInput(headless::MidiInOp::Open, id, s.inputs[id]);
    return midiResultOk;
}

// Does nothing, and logs nothing, when no device is open. Arrivals still in the future are left
// unmarked, so midiInRead drops them unless a chosen device is open again by then.
void plat::midiInClose()
{
    State& s = st();
    if (s.openInput < 0)
        return;
    s.openInput = -1;
    recordInput(headless::MidiInOp::Close);
    // What the device sent so far is still read, then that it is gone.
    for (auto& arrival : s.inputQueue)
        if (arrival.event.source == MidiInSource::ChosenDevice && static_cast<int32_t>(s.clock - arrival.at) >= 0)
            arrival.beforeClose = true;
    // Marked beforeClose because the source is already closed when this is read and the notice
    // would otherwise be dropped. Queued for the present moment, it lands after all that was
    // already due.
    queueInput(s.clock, {MidiInSource::ChosenDevice, true, 0}, true);
}

// An open device is logged as Close and then CloseAll; with none open only CloseAll appears.
// Waiting arrivals from the own ports are not marked, so they are dropped on reading unless the
// ports are reopened first.
void plat::midiInCloseAll()
{
    midiInClose();
    st().ownPorts = false;
    recordInput(headless::MidiInOp::CloseAll);
}

// Hands over one event per call, discarding due arrivals from closed sources on the way. event may
// be overwritten by a discarded one, so it means something only when the result is true.
bool plat::midiInRead(MidiInEvent& event)
{
    State& s = st();
    while (inputDue()) {
        const State::Arrival arrival = s.inputQueue.front();
        s.inputQueue.pop_front();
        event = arrival.event;
        // No system delivers from a source that is not open.
        if (arrival.beforeClose || sourceOpen(event.source))
            return true;
    }
    return false;
}

// ============================================================== folders, keys, shell

AnsiString plat::programFolder()
{
    return st().programFolder;
}
AnsiString plat::userConfigFolder()
{
    return st().userConfigFolder;
}
AnsiString plat::installedDataFolder()
{
    return st().dataFolder;
}
AnsiString plat::userMusicFolder()
{
    return st().musicFolder;
}

uint8_t plat::keyLabelChar(int32_t virtualKey)
{
    auto it = st().keyLabels.find(virtualKey);
    return it == st().keyLabels.end() ? 0 : it->second;
}

void plat::shellOpen(const AnsiString& target)
{
    st().shell.push_back(target);
}

// ============================================================== forms

plat::Form::Form(FormKind kind) : kind_(kind), impl_(new Impl), state_(impl_)
{
    core::addForm(*this);
    setClientSize(1, 1);
    // A new form starts with no paint owed, whatever the sizing above asked for.
    impl_->paintPending = false;
}

plat::Form::~Form()
{
    State& s = st();
    core::removeForm(*this);
    // Cleared directly, since setFocus would call FormDeactivate on a form that is being
    // destroyed.
    if (s.focus == this)
        s.focus = nullptr;
    // The events keep their place in the queue but lose their target; dispatch then ignores them.
    for (Event& e : s.events)
        if (e.form == this)
            e.form = nullptr;
    delete impl_;
}

bool core::native::resizePicture(Form& form, int32_t width, int32_t height)
{
    Form::Impl& im = *form.impl();
    allocatePixels(im.pixels, im.surface, width, height);
    return true;
}

void core::native::rescaleWindow(Form&)
{
    // The screen memory follows the size at the next present.
}

void plat::Form::setCaption(const AnsiString& caption)
{
    impl_->caption = caption;
}

void plat::Form::setPosition(int32_t left, int32_t top)
{
    impl_->left = left;
    impl_->top = top;
}

void core::native::showWindow(Form&)
{
    // Nothing to map: the picture is presented by the next message pass.
}

// Only a form that holds the focus passes it on. focusTo may be null, which leaves no form
// focused.
void core::native::hideWindow(Form& form, Form* focusTo)
{
    if (st().focus == &form)
        ::setFocus(focusTo);
}

void core::native::takeFocus(Form& form, FocusCause)
{
    // Another program in front keeps the focus; the backend's control
    // (setApplicationActive) stands for the user coming back.
    if (st().appActive)
        ::setFocus(&form);
}

bool plat::Form::active() const
{
    return st().focus == this;
}
void plat::Form::setCursor(CursorShape shape)
{
    impl_->cursor = shape;
}
void plat::Form::setStayOnTop(bool onTop)
{
    impl_->stayOnTop = onTop;
}

// ============================================================== application

void plat::appPrepare()
{
}
bool plat::appInitialize()
{
    return true;
}
void plat::appShutdown()
{
}
void plat::appSetTitle(const AnsiString& title)
{
    st().title = title;
}
const AnsiString& plat::appTitle()
{
    return st().title;
}

// Kept for headless::errorMessages and returns at once; nothing waits for an answer.
void plat::showErrorMessage(const AnsiString& title, const AnsiString& text)
{
    st().errorMessages.push_back({title, text});
}

namespace {

// The same wrap-proof test as inputDue, on the sorted event queue.
bool eventDue()
{
    const State& s = st();
    return !s.events.empty() && static_cast<int32_t>(s.clock - s.events.front().at) >= 0;
}

// Routes one event to core or the backend. The target is judged at this moment, not when the event
// was posted, so what earlier events did to focus and visibility counts.
void dispatch(Event& e)
{
    State& s = st();
    switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        plat::Form* f = s.focus;
        // Keys typed with no visible form in focus are lost, not kept for later.
        if (!f || !f->visible())
            return;
        if (e.kind == EventKind::KeyDown)
            core::keyDown(*f, e.key, e.shift, true);
        else
            core::keyUp(*f, e.key, e.shift);
        return;
    }
    case EventKind::MouseDown:
    case EventKind::MouseMove:
    case EventKind::MouseUp:
        // Also covers a form destroyed after the event was posted, whose pointer is now null.
        if (!e.form || !e.form->visible())
            return;
        if (e.kind == EventKind::MouseDown) {
            // A click moves the focus before the window hears of it.
            if (core::takesFocus(e.form->kind()) && s.appActive)
                setFocus(e.form);
            core::mouseDown(*e.form, e.button, e.shift, e.x, e.y);
        } else if (e.kind == EventKind::MouseMove) {
            core::mouseMove(*e.form, e.shift, e.x, e.y);
        } else {
            core::mouseUp(*e.form, e.button, e.shift, e.x, e.y);
        }
        return;
    case EventKind::Close:
        // Unlike mouse events, a close reaches a hidden form too.
        if (e.form)
            e.form->close();
        return;
    case EventKind::Active:
        headless::setApplicationActive(e.flag);
        return;
    case EventKind::Call:
        if (e.call)
            e.call();
        return;
    }
}

// Presenting is keeping what would have gone to the screen, and where.
struct Recorder : core::Presenter {
    bool screenPixels(plat::Form& form, core::ScreenPixels& screen) override
    {
        plat::Form::Impl& im = *form.impl();
        const int32_t w = form.width(), h = form.height();
        // Allocated again only when the size changes; otherwise the pixels outside the redrawn
        // parts keep what earlier presents left there.
        if (im.screenSurface.width != w || im.screenSurface.height != h)
            core::allocatePixels(im.screen, im.screenSurface, w, h);
        screen = {im.screenSurface.bits, w, h, im.screenSurface.pitch, 3};
        return true;
    }
    void show(plat::Form& form, const std::vector<TRect>& rects) override
    {
        plat::Form::Impl& im = *form.impl();
        // Appended, not replaced, so the rectangles of several passes add up until a test takes
        // them.
        im.presented.insert(im.presented.end(), rects.begin(), rects.end());
    }
};

} // namespace

// One pass: the hook, then the events due, then painting and presenting through core. Handlers may
// call it again from inside dispatch.
void plat::processMessages()
{
    State& s = st();
    // Runs before lastSeq is read, so events the hook posts for now belong to this same pass.
    if (s.hook)
        s.hook();
    // Only what was due when the pass began: a handler's nested loop may
    // pump further events itself.
    uint64_t lastSeq = s.seq;
    // If seq is 7 at the start, an event a handler posts gets 7 or more and fails the test, so
    // handlers that keep reposting themselves cannot hold the pass forever. Such an event at the
    // front ends the loop.
    while (eventDue() && s.events.front().seq < lastSeq) {
        // Taken out of the queue before dispatch, because the handler may post or pump and so
        // change the queue under a reference.
        Event e = std::move(s.events.front());
        s.events.pop_front();
        dispatch(e);
    }
    Recorder recorder;
    core::finishPass(recorder);
}

namespace {

bool focusedNow()
{
    return st().appActive && st().focus != nullptr;
}

} // namespace

// Never blocks: it moves the clock to where the wait would have ended. True means woken or
// something due, false that time merely ran out. At clock 1000 with a limit of 50 and an event at
// 1020, the clock goes to 1020 and the result is true.
bool plat::waitForInput(uint32_t ms)
{
    State& s = st();
    // exchange clears the flag, so one wake ends one wait, and several wakes before a wait count
    // as one. The clock does not move on this path.
    if (woken.exchange(false) || eventDue() || inputDue())
        return true;
    // A wait ends when input is due, as on a desktop; the clock moves there.
    uint32_t limit = core::waitLimit(s.clock, ms, focusedNow());
    // Shortens the limit to reach the given moment and never lengthens it; a moment already past
    // gives 0.
    auto until = [&](uint32_t at) {
        const int32_t ahead = static_cast<int32_t>(at - s.clock);
        limit = std::min<uint32_t>(limit, ahead > 0 ? static_cast<uint32_t>(ahead) : 0);
    };
    if (!s.events.empty())
        until(s.events.front().at);
    if (!s.inputQueue.empty())
        until(s.inputQueue.front().at);
    // With nothing to bound the wait, the clock still advances by idleWaitMs, so a loop that waits
    // again and again makes progress.
    s.clock += limit == noWaitLimit ? headless::idleWaitMs : limit;
    return eventDue() || inputDue();
}

// Touches only the atomic flag. The State has no lock, so other threads must not reach it from
// here.
void plat::wakeMainLoop()
{
    woken = true;
}

bool plat::appIsActive()
{
    return core::appActive(st().clock, focusedNow());
}

// Sets the flag itself because setApplicationActive only clears it, on return, and does nothing at
// all if the application is already inactive.
void plat::appMinimize()
{
    st().minimised = true;
    headless::setApplicationActive(false);
    // A minimised program is inactive at once, as on Windows.
    core::forgetFocus();
}

int32_t plat::screenWidth()
{
    return st().screenW;
}
int32_t plat::screenHeight()
{
    return st().screenH;
}
TPoint plat::cursorPos()
{
    return core::lastPointer();
}
void plat::raiseProcessPriority()
{
    st().priority = true;
}

// ============================================================== test controls

namespace headless {

// Brings the backend back to its starting state between tests. The focus is dropped without
// FormDeactivate, and recorded logs, queued events and the pump hook go with the old State.
void reset()
{
    State& s = st();
    s = State{};
    woken = false;
    core::resetState();
    core::treatAsReadOnly("");
    core::setScale(1);
    // Forms belong to their creators and survive the reset, so they are hidden, their timers
    // stopped and their pending rectangles cleared.
    for (plat::Form* f : core::forms()) {
        f->impl()->visible = false;
        f->impl()->timerInterval = 0;
        f->impl()->dirty.clear();
        f->impl()->presented.clear();
    }
}

uint32_t now()
{
    return st().clock;
}
// Sets the clock outright, even backwards, and dispatches nothing by itself.
void setNow(uint32_t ms)
{
    st().clock = ms;
}
void advance(uint32_t ms)
{
    st().clock += ms;
}

// The position in the list is the device id. Handles already open stay open and keep their old id.
void setMidiDevices(const std::vector<std::string>& names)
{
    st().devices = names;
}
void setPreferredMidiDevice(int32_t id)
{
    st().preferredDevice = id;
}
void setDeviceQueryFails(int32_t id, bool fails)
{
    if (fails)
        st().queryFails.insert(id);
    else
        st().queryFails.erase(id);
}
void setOpenFails(int32_t id, bool fails)
{
    if (fails)
        st().openFails.insert(id);
    else
        st().openFails.erase(id);
}
// A reference to the live log: it grows with later calls and empties on clearMidiLog or reset.
// Copy it to compare before and after.
const std::vector<MidiRecord>& midiLog()
{
    return st().log;
}
void clearMidiLog()
{
    st().log.clear();
}
// Counts open handles, so a device opened twice counts twice.
int32_t openDeviceCount()
{
    return static_cast<int32_t>(st().openHandles.size());
}

void setMidiInputDevices(const std::vector<std::string>& names)
{
    st().inputs = names;
}
void setInputOpenFails(int32_t id, bool fails)
{
    if (fails)
        st().inputOpenFails.insert(id);
    else
        st().inputOpenFails.erase(id);
}
// Due at once, but seen by the program only when it next calls midiInRead.
void deliverMidiIn(plat::MidiInSource source, uint32_t message)
{
    postMidiIn(st().clock, source, message);
}
void deliverMidiInGone(plat::MidiInSource source)
{
    postMidiInGone(st().clock, source);
}
void postMidiIn(uint32_t at, plat::MidiInSource source, uint32_t message)
{
    // As every backend's device thread: what the engine never acts on
    // (a clock, active sensing) is not queued and wakes nothing.
    if (!plat::isChannelMessage(plat::statusOf(message)))
        return;
    queueInput(at, {source, false, message});
}
// Only queues the notice; the device still counts as open until the program closes it. The notice
// is dropped if its source is closed by the time it is read.
void postMidiInGone(uint32_t at, plat::MidiInSource source)
{
    queueInput(at, {source, true, 0});
}
const std::vector<MidiInRecord>& midiInLog()
{
    return st().inputLog;
}
int32_t openInputDevice()
{
    return st().openInput;
}
bool ownInputPortsOpen()
{
    return st().ownPorts;
}
// Includes arrivals not yet due and those that midiInRead will discard.
int32_t pendingMidiIn()
{
    return static_cast<int32_t>(st().inputQueue.size());
}

void setProgramFolder(const std::string& folder)
{
    st().programFolder = folder;
}
void setUserConfigFolder(const std::string& folder)
{
    st().userConfigFolder = folder;
}
void setInstalledDataFolder(const std::string& folder)
{
    st().dataFolder = folder;
}
void setUserMusicFolder(const std::string& folder)
{
    st().musicFolder = folder;
}
// Takes the time at clock 0, not the present one: for the wall clock to read T while the clock is
// 5000, pass T - 5000.
void setWallClockAtZero(int64_t wallMs)
{
    st().wallAtZero = wallMs;
}
void setReadOnlyFolder(const std::string& folder)
{
    plat::core::treatAsReadOnly(folder);
}

void setScreenSize(int32_t width, int32_t height)
{
    st().screenW = width;
    st().screenH = height;
}
void setCursorPos(int32_t x, int32_t y)
{
    core::setLastPointer({x, y});
}

// Losing activity takes the focus from its form; regaining it restores the window and gives the
// focus to a visible main form. Setting the current state again does nothing. Without a visible
// main form the focus stays empty.
void setApplicationActive(bool active)
{
    State& s = st();
    if (s.appActive == active)
        return;
    // Changed before the focus moves, so a FormDeactivate handler already finds the application
    // inactive.
    s.appActive = active;
    if (!active) {
        setFocus(nullptr);
        return;
    }
    s.minimised = false;
    for (plat::Form* f : core::forms())
        if (f->kind() == plat::FormKind::Main && f->visible())
            setFocus(f);
}

plat::Form* focusedForm()
{
    return st().focus;
}
bool minimised()
{
    return st().minimised;
}
bool priorityRaised()
{
    return st().priority;
}
int32_t timerPeriodDepth()
{
    return st().periodDepth;
}

void setKeyLabel(int32_t virtualKey, uint8_t ch)
{
    st().keyLabels[virtualKey] = ch;
}

const std::vector<std::string>& shellLog()
{
    return st().shell;
}

const std::vector<ErrorMessage>& errorMessages()
{
    return st().errorMessages;
}

namespace {
// Leaves seq at 0; post assigns the real number.
Event makeEvent(uint32_t at, EventKind kind, plat::Form* form = nullptr)
{
    Event e;
    e.at = at;
    e.kind = kind;
    e.form = form;
    return e;
}

// The single way into the event queue. A time already past is allowed: the event sorts ahead of
// later ones and is due at the next pass.
void post(Event e)
{
    State& s = st();
    e.seq = s.seq++;
    // Stable by time: after every event queued for the same moment or earlier.
    auto it = std::upper_bound(s.events.begin(), s.events.end(), e.at,
                               [&](uint32_t at, const Event& x) { return static_cast<int32_t>(at - x.at) < 0; });
    s.events.insert(it, std::move(e));
}
} // namespace

// Takes no form: the key goes to whichever has the focus when the moment comes.
void postKeyDown(uint32_t at, uint16_t vk, plat::ShiftState shift)
{
    Event e = makeEvent(at, EventKind::KeyDown);
    e.key = vk;
    e.shift = shift;
    post(std::move(e));
}

void postKeyUp(uint32_t at, uint16_t vk, plat::ShiftState shift)
{
    Event e = makeEvent(at, EventKind::KeyUp);
    e.key = vk;
    e.shift = shift;
    post(std::move(e));
}

void postMouseDown(uint32_t at, plat::Form* form, plat::MouseButton button, int32_t x, int32_t y,
                   plat::ShiftState shift)
{
    Event e = makeEvent(at, EventKind::MouseDown, form);
    e.button = button;
    e.x = x;
    e.y = y;
    e.shift = shift;
    post(std::move(e));
}

void postMouseMove(uint32_t at, plat::Form* form, int32_t x, int32_t y, plat::ShiftState shift)
{
    Event e = makeEvent(at, EventKind::MouseMove, form);
    e.x = x;
    e.y = y;
    e.shift = shift;
    post(std::move(e));
}

void postMouseUp(uint32_t at, plat::Form* form, plat::MouseButton button, int32_t x, int32_t y, plat::ShiftState shift)
{
    Event e = makeEvent(at, EventKind::MouseUp, form);
    e.button = button;
    e.x = x;
    e.y = y;
    e.shift = shift;
    post(std::move(e));
}

void postClose(uint32_t at, plat::Form* form)
{
    post(makeEvent(at, EventKind::Close, form));
}

// Changes the state inside a message pass at the given moment, while setApplicationActive does so
// immediately.
void postApplicationActive(uint32_t at, bool active)
{
    Event e = makeEvent(at, EventKind::Active);
    e.flag = active;
    post(std::move(e));
}

// Runs the function within processMessages, in order with the other events, so a test can act in
// the middle of a nested loop. An empty function is ignored.
void postCall(uint32_t at, std::function<void()> call)
{
    Event e = makeEvent(at, EventKind::Call);
    e.call = std::move(call);
    post(std::move(e));
}

int32_t pendingEvents()
{
    return static_cast<int32_t>(st().events.size());
}

// Called at the start of every processMessages, nested ones included, so a hook that pumps
// messages itself must guard against calling itself without end. An empty function removes it.
void setPumpHook(std::function<void()> hook)
{
    st().hook = std::move(hook);
}

void setScale(int32_t scale)
{
    core::setScale(scale);
}

// Shows the window as of its last present, not what has been painted since. The reference lives as
// long as the form.
const PixelSurface& screenPicture(plat::Form* form)
{
    return form->impl()->screenSurface;
}

// The swap leaves the form's list empty, so each call returns only what was presented since the
// one before.
std::vector<TRect> takePresented(plat::Form* form)
{
    std::vector<TRect> out;
    out.swap(form->impl()->presented);
    return out;
}

int32_t paintCount(plat::Form* form)
{
    return form->state().paints;
}

} // namespace headless
