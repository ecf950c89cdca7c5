// The headless backend: every seam of src/platform, in memory.
//
// Contents
//   state           one struct holding the whole simulated desktop
//   clock           timeGetTime, Sleep, waits
//   MIDI            recording devices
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
#include "platform/Shell.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

struct plat::Form::Impl {
    Form* owner = nullptr;
    AnsiString caption;
    int32_t left = 0, top = 0;
    bool visible = false;
    plat::CursorShape cursor = plat::CursorShape::Arrow;
    bool stayOnTop = false;
    uint32_t timerInterval = 0;
    uint32_t timerDue = 0;
    std::vector<uint8_t> pixels;
    PixelSurface surface;
    bool paintPending = false;
    std::vector<TRect> dirty;
    std::vector<TRect> presented;
    int32_t paints = 0;
};

// ============================================================== state

namespace {

enum class EventKind { KeyDown, KeyUp, MouseDown, MouseMove, MouseUp, Close, Active, Call };

struct Event {
    uint32_t at = 0;
    uint64_t seq = 0;
    EventKind kind = EventKind::Call;
    plat::Form* form = nullptr;
    uint16_t key = 0;
    plat::MouseButton button = plat::MouseButton::Left;
    int32_t x = 0, y = 0;
    plat::ShiftState shift = 0;
    bool flag = false;
    std::function<void()> call;
};

void usKeyLabels(std::map<int32_t, uint8_t>& labels)
{
    labels.clear();
    for (int c = 'A'; c <= 'Z'; ++c)
        labels[c] = static_cast<uint8_t>(c);
    for (int c = '0'; c <= '9'; ++c)
        labels[c] = static_cast<uint8_t>(c);
    labels[32] = ' ';
    const std::pair<int32_t, char> oem[] = {{186, ';'}, {187, '='}, {188, ','},  {189, '-'}, {190, '.'}, {191, '/'},
                                            {192, '`'}, {219, '['}, {220, '\\'}, {221, ']'}, {222, '\''}};
    for (auto [vk, ch] : oem)
        labels[vk] = static_cast<uint8_t>(ch);
}

struct State {
    State() { usKeyLabels(keyLabels); }
    uint32_t clock = 0;
    std::vector<std::string> devices;
    std::set<int32_t> queryFails;
    std::set<int32_t> openFails;
    std::vector<headless::MidiRecord> log;
    std::map<plat::MidiHandle, int32_t> openHandles; // handle -> device id
    plat::MidiHandle nextHandle = 1;
    std::string programFolder = ".";
    std::string userConfigFolder;
    std::string dataFolder;
    std::string readOnlyFolder;
    int32_t screenW = 1920, screenH = 1080;
    TPoint cursor;
    bool appActive = true;
    plat::Form* focus = nullptr;
    bool minimised = false;
    bool priority = false;
    int32_t periodDepth = 0;
    std::map<int32_t, uint8_t> keyLabels;
    std::vector<std::string> shell;
    std::vector<headless::ErrorMessage> errorMessages;
    std::deque<Event> events;
    uint64_t seq = 0;
    std::function<void()> hook;
    std::vector<plat::Form*> forms;
    AnsiString title;
};

State& st()
{
    static State s;
    return s;
}

void record(headless::MidiOp op, int32_t device, uint32_t message)
{
    st().log.push_back({st().clock, op, device, message});
}

bool focusable(const plat::Form* f)
{
    return f->kind() != plat::FormKind::Popup;
}

void setFocus(plat::Form* f)
{
    State& s = st();
    if (s.focus == f)
        return;
    plat::Form* old = s.focus;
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

bool plat::midiOutDeviceName(int32_t id, AnsiString& name)
{
    State& s = st();
    if (id < 0 || id >= static_cast<int32_t>(s.devices.size()) || s.queryFails.count(id))
        return false;
    name = s.devices[id].substr(0, 31);
    return true;
}

uint32_t plat::midiOutOpen(MidiHandle& handle, int32_t id)
{
    State& s = st();
    handle = 0;
    bool exists = id == midiMapperId || (id >= 0 && id < static_cast<int32_t>(s.devices.size()));
    if (!exists)
        return 2; // MMSYSERR_BADDEVICEID
    if (s.openFails.count(id))
        return 4; // MMSYSERR_ALLOCATED
    handle = s.nextHandle++;
    s.openHandles[handle] = id;
    record(headless::MidiOp::Open, id, 0);
    return 0;
}

uint32_t plat::midiOutReset(MidiHandle handle)
{
    auto it = st().openHandles.find(handle);
    if (it == st().openHandles.end())
        return 5; // MMSYSERR_INVALHANDLE
    record(headless::MidiOp::Reset, it->second, 0);
    return 0;
}

uint32_t plat::midiOutClose(MidiHandle handle)
{
    auto it = st().openHandles.find(handle);
    if (it == st().openHandles.end())
        return 5;
    record(headless::MidiOp::Close, it->second, 0);
    st().openHandles.erase(it);
    return 0;
}

uint32_t plat::midiOutShortMsg(MidiHandle handle, uint32_t message)
{
    auto it = st().openHandles.find(handle);
    if (it == st().openHandles.end())
        return 5;
    record(headless::MidiOp::Short, it->second, message);
    return 0;
}

// ============================================================== files, keys, shell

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

AnsiString plat::joinPath(const AnsiString& folder, const AnsiString& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

bool plat::isFolderWritable(const AnsiString& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || (!st().readOnlyFolder.empty() && folder == st().readOnlyFolder))
        return false;
    AnsiString probe = joinPath(folder, ".kelvara-write-probe");
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f)
        return false;
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

bool plat::makeFolders(const AnsiString& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

bool plat::replaceFile(const AnsiString& from, const AnsiString& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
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

plat::Form::Form(FormKind kind) : kind_(kind), impl_(new Impl)
{
    impl_->owner = this;
    setClientSize(1, 1);
    impl_->paintPending = false;
    st().forms.push_back(this);
}

plat::Form::~Form()
{
    State& s = st();
    s.forms.erase(std::remove(s.forms.begin(), s.forms.end(), this), s.forms.end());
    if (s.focus == this)
        s.focus = nullptr;
    for (Event& e : s.events)
        if (e.form == this)
            e.form = nullptr;
    delete impl_;
}

void plat::Form::setCaption(const AnsiString& caption)
{
    impl_->caption = caption;
}

void plat::Form::setClientSize(int32_t width, int32_t height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == impl_->surface.width && height == impl_->surface.height)
        return;
    int32_t pitch = surfacePitch(width);
    impl_->pixels.assign(static_cast<size_t>(pitch) * height, 0);
    impl_->surface = {impl_->pixels.data(), width, height, pitch};
    impl_->paintPending = true;
}

int32_t plat::Form::clientWidth() const
{
    return impl_->surface.width;
}
int32_t plat::Form::clientHeight() const
{
    return impl_->surface.height;
}
int32_t plat::Form::left() const
{
    return impl_->left;
}
int32_t plat::Form::top() const
{
    return impl_->top;
}
void plat::Form::setPosition(int32_t left, int32_t top)
{
    impl_->left = left;
    impl_->top = top;
}

void plat::Form::show()
{
    if (!impl_->visible) {
        impl_->visible = true;
        impl_->paintPending = true;
        FormShow();
    }
    if (focusable(this) && st().appActive)
        ::setFocus(this);
}

void plat::Form::hide()
{
    if (!impl_->visible)
        return;
    impl_->visible = false;
    State& s = st();
    if (s.focus == this) {
        plat::Form* next = nullptr;
        for (plat::Form* f : s.forms)
            if (f != this && f->kind() == FormKind::Main && f->visible())
                next = f;
        ::setFocus(next);
    }
}

void plat::Form::close()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        hide();
}

bool plat::Form::visible() const
{
    return impl_->visible;
}
bool plat::Form::active() const
{
    return st().focus == this;
}
void plat::Form::setFocus()
{
    if (impl_->visible && focusable(this) && st().appActive)
        ::setFocus(this);
}
void plat::Form::setCursor(CursorShape shape)
{
    impl_->cursor = shape;
}
void plat::Form::setStayOnTop(bool onTop)
{
    impl_->stayOnTop = onTop;
}

void plat::Form::startTimer(uint32_t intervalMs)
{
    impl_->timerInterval = std::max<uint32_t>(intervalMs, 1);
    impl_->timerDue = st().clock + impl_->timerInterval;
}

void plat::Form::stopTimer()
{
    impl_->timerInterval = 0;
}

const PixelSurface* plat::Form::surface() const
{
    return &impl_->surface;
}

void plat::Form::markDirty(const TRect& r)
{
    TRect c{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, impl_->surface.width),
            std::min(r.Bottom, impl_->surface.height)};
    if (c.Left < c.Right && c.Top < c.Bottom)
        impl_->dirty.push_back(c);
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

void plat::showErrorMessage(const AnsiString& title, const AnsiString& text)
{
    st().errorMessages.push_back({title, text});
}

namespace {

bool eventDue()
{
    const State& s = st();
    return !s.events.empty() && static_cast<int32_t>(s.clock - s.events.front().at) >= 0;
}

void dispatch(Event& e)
{
    State& s = st();
    switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        plat::Form* f = s.focus;
        if (!f || !f->visible())
            return;
        uint16_t key = e.key;
        if (e.kind == EventKind::KeyDown) {
            f->FormKeyDown(key, e.shift);
            if (key != 0 && !(e.shift & plat::ssAlt)) {
                char ch = static_cast<char>(plat::keyLabelChar(key));
                if (ch)
                    f->FormKeyPress(ch);
            }
        } else {
            f->FormKeyUp(key, e.shift);
        }
        return;
    }
    case EventKind::MouseDown:
    case EventKind::MouseMove:
    case EventKind::MouseUp:
        if (!e.form || !e.form->visible())
            return;
        s.cursor = {e.form->left() + e.x, e.form->top() + e.y};
        if (e.kind == EventKind::MouseDown) {
            if (focusable(e.form) && s.appActive)
                setFocus(e.form);
            e.form->FormMouseDown(e.button, e.shift, e.x, e.y);
        } else if (e.kind == EventKind::MouseMove) {
            e.form->FormMouseMove(e.shift, e.x, e.y);
        } else {
            e.form->FormMouseUp(e.button, e.shift, e.x, e.y);
        }
        return;
    case EventKind::Close:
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

} // namespace

void plat::processMessages()
{
    State& s = st();
    if (s.hook)
        s.hook();
    // Only what was due when the pass began: a handler's nested loop may
    // pump further events itself.
    uint64_t lastSeq = s.seq;
    while (eventDue() && s.events.front().seq < lastSeq) {
        Event e = std::move(s.events.front());
        s.events.pop_front();
        dispatch(e);
    }
    std::vector<plat::Form*> forms = s.forms;
    for (plat::Form* f : forms) {
        plat::Form::Impl* im = f->impl();
        if (im->visible && im->timerInterval && static_cast<int32_t>(s.clock - im->timerDue) >= 0) {
            im->timerDue = s.clock + im->timerInterval;
            f->timerTimer();
        }
    }
    forms = s.forms;
    for (plat::Form* f : forms) {
        plat::Form::Impl* im = f->impl();
        if (im->visible && im->paintPending) {
            im->paintPending = false;
            ++im->paints;
            f->FormPaint();
            im->dirty.push_back({0, 0, im->surface.width, im->surface.height});
        }
        if (im->visible) {
            im->presented.insert(im->presented.end(), im->dirty.begin(), im->dirty.end());
        }
        im->dirty.clear();
    }
}

namespace {

// How far the clock moves for a wait that only input or a timer ends.
uint32_t untilInputOrTimer()
{
    const State& s = st();
    bool found = false;
    uint32_t ahead = 0;
    auto consider = [&](uint32_t at) {
        const int32_t d = static_cast<int32_t>(at - s.clock);
        const uint32_t a = d > 0 ? static_cast<uint32_t>(d) : 0;
        if (!found || a < ahead)
            ahead = a;
        found = true;
    };
    if (!s.events.empty())
        consider(s.events.front().at);
    for (const plat::Form* f : s.forms) {
        const plat::Form::Impl* im = f->impl();
        if (im->visible && im->timerInterval)
            consider(im->timerDue);
    }
    return found ? ahead : headless::idleWaitMs;
}

} // namespace

bool plat::waitForInput(uint32_t ms)
{
    State& s = st();
    if (eventDue())
        return true;
    if (ms == noWaitLimit) {
        s.clock += untilInputOrTimer();
        return eventDue();
    }
    uint32_t until = s.clock + ms;
    if (!s.events.empty() && static_cast<int32_t>(until - s.events.front().at) > 0)
        until = s.events.front().at;
    s.clock = until;
    return eventDue();
}

bool plat::appIsActive()
{
    return st().appActive && st().focus != nullptr;
}

void plat::appMinimize()
{
    st().minimised = true;
    headless::setApplicationActive(false);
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
    return st().cursor;
}
void plat::raiseProcessPriority()
{
    st().priority = true;
}

// ============================================================== test controls

namespace headless {

void reset()
{
    State& s = st();
    std::vector<plat::Form*> forms = s.forms;
    s = State{};
    s.forms = forms;
    for (plat::Form* f : forms) {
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
void setNow(uint32_t ms)
{
    st().clock = ms;
}
void advance(uint32_t ms)
{
    st().clock += ms;
}

void setMidiDevices(const std::vector<std::string>& names)
{
    st().devices = names;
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
const std::vector<MidiRecord>& midiLog()
{
    return st().log;
}
void clearMidiLog()
{
    st().log.clear();
}
int32_t openDeviceCount()
{
    return static_cast<int32_t>(st().openHandles.size());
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
void setReadOnlyFolder(const std::string& folder)
{
    st().readOnlyFolder = folder;
}

void setScreenSize(int32_t width, int32_t height)
{
    st().screenW = width;
    st().screenH = height;
}
void setCursorPos(int32_t x, int32_t y)
{
    st().cursor = {x, y};
}

void setApplicationActive(bool active)
{
    State& s = st();
    if (s.appActive == active)
        return;
    s.appActive = active;
    if (!active) {
        setFocus(nullptr);
        return;
    }
    s.minimised = false;
    for (plat::Form* f : s.forms)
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
Event makeEvent(uint32_t at, EventKind kind, plat::Form* form = nullptr)
{
    Event e;
    e.at = at;
    e.kind = kind;
    e.form = form;
    return e;
}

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

void postApplicationActive(uint32_t at, bool active)
{
    Event e = makeEvent(at, EventKind::Active);
    e.flag = active;
    post(std::move(e));
}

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

void setPumpHook(std::function<void()> hook)
{
    st().hook = std::move(hook);
}

std::vector<TRect> takePresented(plat::Form* form)
{
    std::vector<TRect> out;
    out.swap(form->impl()->presented);
    return out;
}

int32_t paintCount(plat::Form* form)
{
    return form->impl()->paints;
}

} // namespace headless
