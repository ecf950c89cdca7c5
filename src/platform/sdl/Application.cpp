// The application on SDL2: bringing the display up and down, the message
// pass that hands every queued event to its window's form, waiting for input,
// the active state, minimising, the screen and the pointer.
//
// What SDL gives: windows and their surfaces, key events by physical key
// (scancodes), mouse events with capture while a button is held, focus and
// window events, a wait that ends for input (SDL_WaitEventTimeout). What it
// lacks for us: characters for keys without text input (the core makes the
// key presses from the layout's labels), timers and the paint/present pass of
// our own pictures, a focus that never passes through "none" when it moves
// between our windows (the core's debounce), Alt+F4 as a key where a window
// manager takes it, the pointer's screen position under some X servers.
//
// Contents
//   desktop state      the shared record and the SDL start-up lock
//   start and end      appInitialize, appShutdown, title
//   events             one SDL event to the handlers of its form
//   message pass       processMessages, waitForInput
//   active state       appIsActive, appMinimize
//   screen and pointer screen size, cursorPos, priority
#include "KeyMap.h"
#include "SdlDesktop.h"
#include "platform/posix/LibraryNoise.h"

#include "platform/Application.h"
#include "platform/Keys.h"
#include "platform/Time.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

using plat::Form;
using sdldesk::desktop;
namespace core = plat::core;

// ============================================================== desktop state

sdldesk::Desktop& sdldesk::desktop()
{
    static Desktop d;
    return d;
}

std::mutex& sdldesk::sdlInitLock()
{
    static std::mutex m;
    return m;
}

namespace {

// Whether a wake may go into SDL's queue: from appInitialize until
// appShutdown, whose end of SDL's events waits for a wake in progress.
struct WakeGate {
    std::mutex lock;
    bool open = false;
};

WakeGate& wakeGate()
{
    static WakeGate g;
    return g;
}

void setWakeable(bool open)
{
    std::lock_guard<std::mutex> lock(wakeGate().lock);
    wakeGate().open = open;
}

AnsiString& titleText()
{
    static AnsiString t;
    return t;
}

bool hasDisplay()
{
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // Without a desktop session SDL would try the console's graphics device
    // and take the screen over; a desktop program has nothing to show there.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

// One environment variable set for as long as this lives; what was there
// before comes back afterwards.
class TemporaryVariable {
  public:
    // keepUserSetting: a value the user has set (not empty) stays untouched.
    TemporaryVariable(const char* name, const char* value, bool keepUserSetting) : name_(name)
    {
        if (const char* v = std::getenv(name)) {
            hadValue_ = true;
            saved_ = v;
        }
        active_ = !(keepUserSetting && hadValue_ && !saved_.empty());
        if (active_)
            setenv(name, value, 1);
    }
    ~TemporaryVariable()
    {
        if (!active_)
            return;
        if (hadValue_)
            setenv(name_, saved_.c_str(), 1);
        else
            unsetenv(name_);
    }
    TemporaryVariable(const TemporaryVariable&) = delete;
    TemporaryVariable& operator=(const TemporaryVariable&) = delete;

  private:
    const char* name_;
    bool hadValue_ = false;
    bool active_ = false;
    std::string saved_;
};

} // namespace

// ============================================================== start and end

void plat::appPrepare()
{
    sdldesk::Desktop& d = desktop();
    if (d.videoUp || d.loader.joinable() || !hasDisplay())
        return;
    // The desktop's DPI is asked on a connection of its own beside the
    // library's loading, unless the user has chosen the scale.
    const bool askDesktop = !plat::core::parseScaleSetting(std::getenv("KELVARA_SCALE"));
    try {
        d.loader = std::thread([askDesktop] {
            sdldesk::loadSdl();
            if (askDesktop)
                desktop().desktopDpi = sdldesk::desktopDpi();
        });
    } catch (...) {
        // No thread: the library opens with the first SDL call instead.
    }
}

bool plat::appInitialize()
{
    sdldesk::Desktop& d = desktop();
    if (d.loader.joinable())
        d.loader.join();
    if (d.videoUp)
        return true;
    plat::posix::quietLibraries();
    sdldesk::prepareSdl();
    if (!hasDisplay())
        return false;
    // Before SDL starts: it keeps the handler it finds and hands errors on
    // to it, also while it shuts down.
    sdldesk::tolerateDisplayErrors();
    {
        std::lock_guard<std::mutex> lock(sdldesk::sdlInitLock());
        // While SDL's video starts it opens an X input method in the user's
        // locale, and a UTF-8 locale makes Xlib parse a half-megabyte compose
        // table: 10 ms and more before the first window. The program takes
        // keys, never text, so the plain C locale's small table does.
        TemporaryVariable plainLocale("LC_ALL", "C", false);
        // Without a session bus, D-Bus would fork a helper to start one for
        // the display (a bus daemon nobody asked for, and 4 ms before the
        // first window); what SDL wants from the bus (an input method, the
        // screen saver) is not there in such a session anyway.
        TemporaryVariable noBusLaunch("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    d.videoUp = true;
    setWakeable(true);
    core::setScale(core::chooseScale(
        std::getenv("KELVARA_SCALE"), [&d] { return d.desktopDpi > 0 ? d.desktopDpi : sdldesk::desktopDpi(); },
        stderr));
    // Keys arrive as key events only; text events would double every press.
    SDL_StopTextInput();
    sdldesk::forgetLayout();
    for (Form* f : core::forms())
        if (f->impl()->visible) {
            sdldesk::realiseWindow(*f->impl());
            if (core::takesFocus(f->kind()))
                sdldesk::requestFocus(*f->impl());
        }
    return true;
}

void plat::appShutdown()
{
    sdldesk::Desktop& d = desktop();
    if (d.loader.joinable())
        d.loader.join();
    if (!d.videoUp)
        return;
    for (Form* f : core::forms()) {
        Form::Impl* im = f->impl();
        if (im->window)
            SDL_DestroyWindow(im->window);
        im->window = nullptr;
        im->windowId = 0;
    }
    for (SDL_Cursor*& c : d.cursors) {
        if (c)
            SDL_FreeCursor(c);
        c = nullptr;
    }
    d.videoUp = false;
    setWakeable(false);
    std::lock_guard<std::mutex> lock(sdldesk::sdlInitLock());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void plat::appSetTitle(const AnsiString& title)
{
    titleText() = title;
}
const AnsiString& plat::appTitle()
{
    return titleText();
}

void plat::showErrorMessage(const AnsiString& title, const AnsiString& text)
{
    // SDL shows it with or without its video started, and fails quickly
    // where there is no display.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

// ============================================================== events

namespace {

plat::ShiftState keyState(Uint16 mod)
{
    return core::shiftState({(mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_CTRL) != 0});
}

bool mouseButton(Uint8 sdlButton, plat::MouseButton& button, plat::ShiftState& bit)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        button = plat::MouseButton::Left;
        bit = plat::ssLeft;
        return true;
    case SDL_BUTTON_MIDDLE:
        button = plat::MouseButton::Middle;
        bit = plat::ssMiddle;
        return true;
    case SDL_BUTTON_RIGHT:
        button = plat::MouseButton::Right;
        bit = plat::ssRight;
        return true;
    default:
        return false;
    }
}

plat::ShiftState buttonState(Uint32 sdlMask)
{
    return core::shiftState({false, false, false, (sdlMask & SDL_BUTTON_LMASK) != 0, (sdlMask & SDL_BUTTON_RMASK) != 0,
                             (sdlMask & SDL_BUTTON_MMASK) != 0});
}

Form* liveForm(uint32_t windowId)
{
    Form* f = sdldesk::formOfWindow(windowId);
    return f && f->visible() ? f : nullptr;
}

void keyEvent(const SDL_KeyboardEvent& e)
{
    Form* f = liveForm(e.windowID);
    uint16_t vk = sdldesk::virtualKeyOf(e.keysym.scancode);
    if (!f || vk == 0)
        return;
    plat::ShiftState shift = keyState(e.keysym.mod) | desktop().buttons;
    if (e.type == SDL_KEYUP) {
        core::keyUp(*f, vk, shift);
        return;
    }
    // Automatic repeats arrive as further key-downs, as they do on Windows;
    // SDL gives no characters here (text input is off), the core makes them.
    const uint16_t key = core::keyDown(*f, vk, shift, true);
    // A key the form left unconsumed keeps its system meaning; the one that
    // matters here is Alt+F4, when no window manager took it first.
    if (key == plat::vk::F4 && (shift & plat::ssAlt) && !e.repeat)
        f->close();
}

void buttonEvent(const SDL_MouseButtonEvent& e)
{
    plat::MouseButton button;
    plat::ShiftState bit = 0;
    if (!mouseButton(e.button, button, bit))
        return;
    sdldesk::Desktop& d = desktop();
    if (e.type == SDL_MOUSEBUTTONDOWN)
        d.buttons |= bit;
    else
        d.buttons &= ~bit;
    Form* f = liveForm(e.windowID);
    if (!f)
        return;
    plat::ShiftState shift = keyState(SDL_GetModState()) | d.buttons;
    if (e.type == SDL_MOUSEBUTTONDOWN)
        core::mouseDown(*f, button, shift, e.x, e.y);
    else
        core::mouseUp(*f, button, shift, e.x, e.y);
}

void motionEvent(const SDL_MouseMotionEvent& e)
{
    // Only the latest position of a run of moves matters, as with the
    // system's own coalesced moves; handlers that move a window take
    // milliseconds each and would fall behind the pointer.
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_MOUSEMOTION &&
        next.motion.windowID == e.windowID && next.motion.state == e.state)
        return;
    sdldesk::Desktop& d = desktop();
    d.buttons = buttonState(e.state);
    Form* f = liveForm(e.windowID);
    if (!f)
        return;
    core::mouseMove(*f, keyState(SDL_GetModState()) | d.buttons, e.x, e.y);
}

void windowEvent(const SDL_WindowEvent& e)
{
    Form* f = sdldesk::formOfWindow(e.windowID);
    if (!f)
        return;
    Form::Impl& im = *f->impl();
    sdldesk::Desktop& d = desktop();
    switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        // The picture is ours and intact: show it again as it is.
        im.markAllDirty();
        if (e.event == SDL_WINDOWEVENT_RESTORED)
            d.minimiseAsked = false;
        break;
    case SDL_WINDOWEVENT_MOVED:
        // The window manager may place a window otherwise than asked; a move
        // of ours not yet handed over wins.
        if (!im.geometryPending) {
            im.left = e.data1;
            im.top = e.data2;
        }
        break;
    case SDL_WINDOWEVENT_ENTER:
        sdldesk::applyCursor(im);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        im.focusRequested = false;
        core::focusSeen(plat::timeGetTime());
        d.minimiseAsked = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (im.visible)
            f->FormDeactivate();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Alt+F4 and the window manager's close both arrive here.
        if (im.visible)
            f->close();
        break;
    default:
        break;
    }
}

// Also while the main window waits, hidden, for the splash to end.
void closeMainWindow()
{
    if (Form* f = core::mainForm())
        f->close();
}

void dispatch(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        keyEvent(e.key);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        buttonEvent(e.button);
        break;
    case SDL_MOUSEMOTION:
        motionEvent(e.motion);
        break;
    case SDL_WINDOWEVENT:
        windowEvent(e.window);
        break;
    case SDL_KEYMAPCHANGED:
        sdldesk::forgetLayout();
        break;
    case SDL_QUIT:
        // A termination signal: end as if the window had been closed, so
        // the device is closed and the options are saved.
        closeMainWindow();
        break;
    default:
        break;
    }
}

// Window sizes and places the program set are handed over first, so that a
// window is never seen with a new picture at its old size.
struct WindowPresenter : core::Presenter {
    void prepare(Form& f) override { sdldesk::applyGeometry(*f.impl()); }
    bool screenPixels(Form& f, core::ScreenPixels& screen) override { return sdldesk::screenPixels(*f.impl(), screen); }
    void show(Form& f, const std::vector<TRect>& rects) override { sdldesk::showRects(*f.impl(), rects); }
};

} // namespace

// ============================================================== message pass

void plat::processMessages()
{
    if (desktop().videoUp) {
        SDL_PumpEvents();
        // Only what is queued now: a handler's nested loop takes whatever
        // arrives meanwhile, in order, and the rest of this pass finds it gone.
        int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < queued; ++i) {
            SDL_Event e;
            if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1)
                break;
            dispatch(e);
        }
    }
    WindowPresenter presenter;
    core::finishPass(presenter);
}

namespace {

bool anyFormFocused()
{
    for (Form* f : core::forms())
        if (f->active())
            return true;
    return false;
}

} // namespace

bool plat::waitForInput(uint32_t ms)
{
    // No event wakes us for a form timer or for the moment the focus
    // debounce runs out, so the wait ends at whichever comes first.
    const uint32_t limit = core::waitLimit(plat::timeGetTime(), ms, anyFormFocused());
    if (!desktop().videoUp) {
        // Nothing can arrive without a display: never sleep without end.
        plat::Sleep(std::min<uint32_t>(limit, 3));
        return false;
    }
    int timeout = limit == plat::noWaitLimit ? -1 : static_cast<int>(std::min<uint32_t>(limit, 0x7FFFFFFF));
    return SDL_WaitEventTimeout(nullptr, timeout) == 1;
}

void plat::wakeMainLoop()
{
    WakeGate& g = wakeGate();
    std::lock_guard<std::mutex> lock(g.lock);
    if (!g.open)
        return;
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

// ============================================================== active state

bool plat::appIsActive()
{
    return core::appActive(plat::timeGetTime(), anyFormFocused());
}

void plat::appMinimize()
{
    sdldesk::Desktop& d = desktop();
    uint32_t now = plat::timeGetTime();
    // The main loop asks on every turn until the application is inactive;
    // one request is enough for the window manager.
    if (d.minimiseAsked && now - d.lastMinimise < 500)
        return;
    for (Form* f : core::forms())
        if (f->kind() == FormKind::Main && f->visible() && f->impl()->window) {
            d.minimiseAsked = true;
            d.lastMinimise = now;
            SDL_MinimizeWindow(f->impl()->window);
            return;
        }
}

// ============================================================== screen and pointer

int32_t plat::screenWidth()
{
    SDL_Rect r;
    if (desktop().videoUp && SDL_GetDisplayBounds(0, &r) == 0)
        return r.w;
    return 1920;
}

int32_t plat::screenHeight()
{
    SDL_Rect r;
    if (desktop().videoUp && SDL_GetDisplayBounds(0, &r) == 0)
        return r.h;
    return 1080;
}

TPoint plat::cursorPos()
{
    TPoint p;
    for (Form* f : core::forms())
        if (f->impl()->window)
            return sdldesk::queryPointer(f->impl()->window, p) ? p : core::lastPointer();
    return core::lastPointer();
}

void plat::raiseProcessPriority()
{
    // Only a privileged process may lower its nice value; elsewhere this
    // quietly does nothing.
    errno = 0;
    int now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && now > -5)
        setpriority(PRIO_PROCESS, 0, -5);
}
