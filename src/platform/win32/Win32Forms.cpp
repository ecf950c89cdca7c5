// The program's windows on user32 and gdi32, and the application object
// around them.
//
// What Windows gives: windows, focus and activation, key messages with
// their characters (TranslateMessage), mouse capture, a picture the window
// can share (a DIB section), a wait that ends for input (MsgWaitForMultiple-
// Objects), the cursor's screen position. What it lacks for us: timers and
// the paint/present pass of our own pictures, and the focus debounce: those
// are the core's (core/Core.h).
//
// Contents
//   state           the window class
//   window picture  a 24-bit top-down DIB section that is the PixelSurface
//   input           key and mouse messages as Form handlers
//   window proc     one procedure for every form
//   forms           plat::Form
//   application     processMessages, waits, activity, screen, priority
//
// Every handler runs from a DispatchMessage inside processMessages (or from a
// message that a call of ours sends, as activation changes do), so the
// program's one-thread rule holds without locks.
#include "platform/Application.h"
#include "platform/Form.h"

#include "platform/core/Core.h"
#include "platform/win32/UsKeyboard.h"
#include "platform/win32/Win32Desktop.h"

#include <mmsystem.h>
#include <objbase.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace core = plat::core;

// A 24-bit top-down DIB section selected into a memory DC.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ firstBitmap = nullptr; // the memory DC's own bitmap, put back before it is deleted
    PixelSurface surface;
};

struct plat::Form::Impl : core::FormState {
    HWND hwnd = nullptr;
    Dib picture; // its rows are the form's surface
    // The window's pixels at a scale above 1: the core enlarges the picture
    // into them, and the window is copied from them as from the picture at 1x.
    Dib screen;
};

// ============================================================== state

namespace {

constexpr char windowClassName[] = "KelvaraForm";
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

struct Desktop {
    HINSTANCE instance = nullptr;
    ATOM windowClass = 0;
    bool comStarted = false;
    AnsiString title;
    bool keyConsumed = false; // the last key-down handler set the key to 0
    bool scaleDecided = false;
    bool scaleChosen = false; // KELVARA_SCALE holds a valid scale
};

Desktop& desk()
{
    static Desktop d;
    return d;
}

bool isOurWindow(HWND h)
{
    if (!h)
        return false;
    for (plat::Form* f : core::forms())
        if (f->impl()->hwnd == h)
            return true;
    return false;
}

bool processHasForeground()
{
    HWND fg = ::GetForegroundWindow();
    if (!fg)
        return false;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(fg, &pid);
    return pid == ::GetCurrentProcessId();
}

LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

bool ensureWindowClass()
{
    Desktop& d = desk();
    if (d.windowClass)
        return true;
    d.instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = formProc;
    wc.hInstance = d.instance;
    // Icon resource 1 holds every size from 16 to 256: the large one for
    // Alt+Tab, the small one picked at its own size for the taskbar and the
    // window's system menu rather than shrunk from the large one.
    wc.hIcon = ::LoadIconA(d.instance, MAKEINTRESOURCEA(1));
    if (wc.hIcon)
        wc.hIconSm = static_cast<HICON>(::LoadImageA(d.instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                     LR_DEFAULTCOLOR));
    else
        wc.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
    wc.lpszClassName = windowClassName;
    d.windowClass = ::RegisterClassExA(&wc);
    return d.windowClass != 0;
}

// ============================================================== window picture

bool makeDib(Dib& dib, int32_t width, int32_t height)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top-down rows, as PixelSurface has them
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits)
        return false;
    if (!dib.dc)
        dib.dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dib.dc, bmp);
    if (dib.bitmap)
        ::DeleteObject(dib.bitmap);
    else
        dib.firstBitmap = old;
    dib.bitmap = bmp;
    // DIB rows are padded to 4 bytes, which is the pitch every window picture has.
    int32_t pitch = surfacePitch(width);
    std::memset(bits, 0, static_cast<size_t>(pitch) * height);
    dib.surface = {static_cast<uint8_t*>(bits), width, height, pitch};
    return true;
}

void freeDib(Dib& dib)
{
    if (dib.dc) {
        if (dib.firstBitmap)
            ::SelectObject(dib.dc, dib.firstBitmap);
        ::DeleteDC(dib.dc);
    }
    if (dib.bitmap)
        ::DeleteObject(dib.bitmap);
    dib = {};
}

bool makePicture(plat::Form::Impl& im, int32_t width, int32_t height)
{
    if (!makeDib(im.picture, width, height))
        return false;
    im.surface = im.picture.surface;
    return true;
}

// The memory the window is copied from: the picture itself at 1x, else the
// enlarged copy, made at the window's size when that has changed.
Dib* screenDib(plat::Form::Impl& im)
{
    if (core::scale() == 1) {
        if (im.screen.bitmap)
            freeDib(im.screen);
        return im.picture.dc ? &im.picture : nullptr;
    }
    const int32_t w = im.owner->width(), h = im.owner->height();
    if ((im.screen.surface.width != w || im.screen.surface.height != h) && !makeDib(im.screen, w, h)) {
        freeDib(im.screen);
        return nullptr;
    }
    return &im.screen;
}

core::ScreenPixels pixelsOf(const Dib& dib)
{
    const PixelSurface& s = dib.surface;
    return {s.bits, s.width, s.height, s.pitch, 3};
}

struct WindowPresenter : core::Presenter {
    bool screenPixels(plat::Form& f, core::ScreenPixels& screen) override
    {
        plat::Form::Impl& im = *f.impl();
        Dib* dib = im.hwnd ? screenDib(im) : nullptr;
        if (!dib)
            return false;
        screen = pixelsOf(*dib);
        return true;
    }
    void show(plat::Form& f, const std::vector<TRect>& rects) override
    {
        plat::Form::Impl& im = *f.impl();
        Dib* dib = screenDib(im);
        if (!dib)
            return;
        if (HDC dc = ::GetDC(im.hwnd)) {
            for (const TRect& r : rects)
                ::BitBlt(dc, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, dib->dc, r.Left, r.Top, SRCCOPY);
            ::ReleaseDC(im.hwnd, dc);
        }
    }
};

HCURSOR cursorFor(plat::CursorShape shape)
{
    switch (shape) {
    case plat::CursorShape::HandPoint:
        return ::LoadCursorA(nullptr, IDC_HAND);
    case plat::CursorShape::SizeAll:
        return ::LoadCursorA(nullptr, IDC_SIZEALL);
    case plat::CursorShape::Arrow:
        break;
    }
    return ::LoadCursorA(nullptr, IDC_ARROW);
}

// ============================================================== input

plat::ShiftState keyboardShift()
{
    return core::shiftState({::GetKeyState(VK_SHIFT) < 0, ::GetKeyState(VK_MENU) < 0, ::GetKeyState(VK_CONTROL) < 0});
}

plat::ShiftState mouseShift(WPARAM wp)
{
    return core::shiftState({(wp & MK_SHIFT) != 0, ::GetKeyState(VK_MENU) < 0, (wp & MK_CONTROL) != 0,
                             (wp & MK_LBUTTON) != 0, (wp & MK_RBUTTON) != 0, (wp & MK_MBUTTON) != 0});
}

plat::MouseButton buttonOf(UINT msg)
{
    switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return plat::MouseButton::Right;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return plat::MouseButton::Middle;
    default:
        return plat::MouseButton::Left;
    }
}

// ============================================================== window proc

LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* im = reinterpret_cast<plat::Form::Impl*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!im || !im->owner)
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    plat::Form* f = im->owner;
    const int32_t x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);

    switch (msg) {
    case WM_ERASEBKGND:
        return 1; // the picture covers the whole client area
    case WM_PAINT: {
        if (im->visible && im->paintPending)
            core::paint(*f);
        PAINTSTRUCT ps;
        if (HDC dc = ::BeginPaint(hwnd, &ps)) {
            const RECT& r = ps.rcPaint;
            if (Dib* from = screenDib(*im)) {
                // The enlarged copy may lag behind the picture by this pass's
                // dirty parts: brought up to date where it is shown.
                if (from != &im->picture) {
                    const int32_t sc = core::scale();
                    core::enlarge(im->surface,
                                  {r.left / sc, r.top / sc, (r.right + sc - 1) / sc, (r.bottom + sc - 1) / sc}, sc,
                                  pixelsOf(*from));
                }
                ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, from->dc, r.left, r.top, SRCCOPY);
            }
        }
        ::EndPaint(hwnd, &ps);
        return 0;
    }

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        auto key =
            static_cast<uint16_t>(win32::keyMessageVirtualKey(static_cast<uint32_t>(wp), static_cast<uint32_t>(lp)));
        // Windows makes the characters itself (TranslateMessage, WM_CHAR).
        key = core::keyDown(*f, key, keyboardShift(), false);
        desk().keyConsumed = key == 0;
        if (key == 0)
            return 0;
        break; // unconsumed: Alt+F4 and the other system keys keep their meaning
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        auto key =
            static_cast<uint16_t>(win32::keyMessageVirtualKey(static_cast<uint32_t>(wp), static_cast<uint32_t>(lp)));
        key = core::keyUp(*f, key, keyboardShift());
        if (key == 0)
            return 0;
        break;
    }
    case WM_CHAR: {
        char ch = static_cast<char>(wp);
        f->FormKeyPress(ch);
        return 0;
    }
    case WM_SYSCHAR:
        // Alt+letter would only ring the bell in a window without a menu;
        // Alt+Space still opens the system menu.
        if (wp != ' ')
            return 0;
        break;

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Held buttons keep the pointer: moves and the release outside the
        // window still come here.
        ::SetCapture(hwnd);
        core::mouseDown(*f, buttonOf(msg), mouseShift(wp), x, y);
        return 0;
    case WM_MOUSEMOVE:
        core::mouseMove(*f, mouseShift(wp), x, y);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (!(wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && ::GetCapture() == hwnd)
            ::ReleaseCapture();
        core::mouseUp(*f, buttonOf(msg), mouseShift(wp), x, y);
        return 0;
    case WM_MOUSEACTIVATE:
        if (f->kind() == plat::FormKind::Popup)
            return MA_NOACTIVATE; // menus take clicks but leave the keys with the main window
        break;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            ::SetCursor(cursorFor(im->cursor));
            return TRUE;
        }
        break;

    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE)
            f->FormDeactivate();
        break;
    case WM_CLOSE:
        f->close();
        return 0;
    case WM_DPICHANGED:
        // The main window went to a screen of another DPI: every window
        // follows it, unless the user chose the scale.
        if (f->kind() == plat::FormKind::Main && !desk().scaleChosen)
            core::setScale(core::scaleForDpi(LOWORD(wp)));
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* p = reinterpret_cast<const WINDOWPOS*>(lp);
        if (!(p->flags & SWP_NOMOVE) && !::IsIconic(hwnd)) {
            im->left = p->x;
            im->top = p->y;
        }
        break;
    }
    default:
        break;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

} // namespace

HWND win32::mainWindow()
{
    plat::Form* f = core::mainForm();
    return f ? f->impl()->hwnd : nullptr;
}

// ============================================================== forms

plat::Form::Form(FormKind kind) : kind_(kind), impl_(new Impl), state_(impl_)
{
    Desktop& d = desk();
    if (ensureWindowClass()) {
        // Borderless everywhere. The main window owns the others, so they
        // stay above it, share its taskbar button and go with it when it is
        // minimised.
        DWORD style = WS_POPUP;
        DWORD exStyle = 0;
        HWND owner = win32::mainWindow();
        switch (kind) {
        case FormKind::Main:
            style |= WS_SYSMENU | WS_MINIMIZEBOX;
            exStyle = WS_EX_APPWINDOW;
            owner = nullptr;
            break;
        case FormKind::Dialog:
            exStyle = WS_EX_TOPMOST;
            break;
        case FormKind::Popup:
            exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
            break;
        case FormKind::Splash:
            break;
        }
        impl_->hwnd =
            ::CreateWindowExA(exStyle, windowClassName, "", style, 0, 0, 1, 1, owner, nullptr, d.instance, impl_);
    }
    makePicture(*impl_, 1, 1);
    core::addForm(*this);
}

plat::Form::~Form()
{
    core::removeForm(*this);
    if (impl_->hwnd) {
        ::SetWindowLongPtrA(impl_->hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(impl_->hwnd);
    }
    freeDib(impl_->picture);
    freeDib(impl_->screen);
    impl_->surface = {};
    delete impl_;
}

void plat::Form::setCaption(const AnsiString& caption)
{
    impl_->caption = caption;
    if (impl_->hwnd)
        ::SetWindowTextA(impl_->hwnd, caption.c_str());
}

bool core::native::resizePicture(Form& form, int32_t width, int32_t height)
{
    Form::Impl& im = *form.impl();
    if (!makePicture(im, width, height))
        return false;
    if (im.hwnd)
        ::SetWindowPos(im.hwnd, nullptr, 0, 0, width * core::scale(), height * core::scale(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void core::native::rescaleWindow(Form& form)
{
    Form::Impl& im = *form.impl();
    if (im.hwnd)
        ::SetWindowPos(im.hwnd, nullptr, 0, 0, form.width(), form.height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void plat::Form::setPosition(int32_t left, int32_t top)
{
    impl_->left = left;
    impl_->top = top;
    if (impl_->hwnd)
        ::SetWindowPos(impl_->hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void core::native::showWindow(Form& form)
{
    if (HWND h = form.impl()->hwnd)
        ::ShowWindow(h, core::takesFocus(form.kind()) ? SW_SHOW : SW_SHOWNOACTIVATE);
}

void core::native::hideWindow(Form& form, Form* focusTo)
{
    Form::Impl& im = *form.impl();
    im.dirty.clear();
    HWND h = im.hwnd;
    if (!h)
        return;
    if (::GetCapture() == h)
        ::ReleaseCapture();
    // The activation goes to the main window before this one hides; hiding
    // the active window would let Windows pick any window of any program.
    if (focusTo && focusTo->impl()->hwnd) {
        ::SetActiveWindow(focusTo->impl()->hwnd);
        ::SetFocus(focusTo->impl()->hwnd);
    }
    ::ShowWindow(h, SW_HIDE);
}

void core::native::takeFocus(Form& form, FocusCause cause)
{
    HWND h = form.impl()->hwnd;
    // Asked again, only while a window of ours is in front. Just shown,
    // Windows itself refuses this while another program is in front; it
    // flashes our taskbar button instead.
    if (!h || (cause == FocusCause::Asked && !processHasForeground()))
        return;
    ::SetForegroundWindow(h);
    ::SetFocus(h);
}

bool plat::Form::active() const
{
    return impl_->hwnd && ::GetFocus() == impl_->hwnd;
}

void plat::Form::setCursor(CursorShape shape)
{
    impl_->cursor = shape;
    if (!impl_->hwnd)
        return;
    POINT p;
    if (::GetCapture() == impl_->hwnd || (::GetCursorPos(&p) && ::WindowFromPoint(p) == impl_->hwnd))
        ::SetCursor(cursorFor(shape));
}

void plat::Form::setStayOnTop(bool onTop)
{
    impl_->stayOnTop = onTop;
    if (impl_->hwnd)
        ::SetWindowPos(impl_->hwnd, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ============================================================== application

void plat::appPrepare()
{
    // Nothing worth loading ahead: the system's window libraries are there.
}

namespace {

// What wakeMainLoop signals. Auto-reset: the wait that sees it clears it, and
// one set while the main thread is busy still ends its next wait. Made on
// first use, never closed.
HANDLE wakeEvent()
{
    static const HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}

// The calls of newer Windows versions, looked up so that the program still
// starts on older ones (which then scale it themselves or not at all).
using SetContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForSystemFn = UINT(WINAPI*)();

template <typename Fn> Fn lookUp(const char* module, const char* name)
{
    HMODULE m = ::GetModuleHandleA(module);
    if (!m)
        m = ::LoadLibraryA(module);
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

// Each window is told its screen's DPI, and Windows leaves its pixels alone:
// an unaware program's window would be stretched with blur.
void becomeDpiAware()
{
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then _PER_MONITOR_AWARE.
    if (auto set = lookUp<SetContextFn>("user32.dll", "SetProcessDpiAwarenessContext")) {
        if (set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4))) ||
            set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-3))))
            return;
    }
    if (auto set = lookUp<SetAwarenessFn>("shcore.dll", "SetProcessDpiAwareness")) {
        if (SUCCEEDED(set(2))) // PROCESS_PER_MONITOR_DPI_AWARE
            return;
    }
    ::SetProcessDPIAware();
}

// The DPI of the screen the windows open on (the primary one).
double primaryScreenDpi()
{
    if (auto get = lookUp<GetDpiForMonitorFn>("shcore.dll", "GetDpiForMonitor")) {
        UINT x = 0, y = 0;
        HMONITOR m = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (m && SUCCEEDED(get(m, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
            return x;
    }
    if (auto get = lookUp<GetDpiForSystemFn>("user32.dll", "GetDpiForSystem"))
        if (UINT dpi = get())
            return dpi;
    double dpi = core::baseDpi;
    if (HDC dc = ::GetDC(nullptr)) {
        dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
        ::ReleaseDC(nullptr, dc);
    }
    return dpi;
}

} // namespace

bool plat::appInitialize()
{
    Desktop& d = desk();
    if (!d.scaleDecided) {
        d.scaleDecided = true;
        becomeDpiAware();
        const char* setting = std::getenv("KELVARA_SCALE");
        d.scaleChosen = core::parseScaleSetting(setting).has_value();
        core::setScale(core::chooseScale(setting, primaryScreenDpi, stderr));
    }
    if (!d.comStarted)
        d.comStarted = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    return ensureWindowClass();
}

void plat::appShutdown()
{
    Desktop& d = desk();
    ::ReleaseCapture();
    if (d.comStarted) {
        ::CoUninitialize();
        d.comStarted = false;
    }
}

void plat::appSetTitle(const AnsiString& title)
{
    desk().title = title;
}
const AnsiString& plat::appTitle()
{
    return desk().title;
}

void plat::showErrorMessage(const AnsiString& title, const AnsiString& text)
{
    ::MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void plat::processMessages()
{
    Desktop& d = desk();
    // Bounded, so that a flood of input cannot keep the caller from its work.
    MSG msg;
    for (int n = 0; n < 10000 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT)
            continue;
        const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        d.keyConsumed = false;
        ::DispatchMessageA(&msg);
        // A key its handler consumed makes no character.
        if (keyDown && !d.keyConsumed)
            ::TranslateMessage(&msg);
    }

    WindowPresenter presenter;
    core::finishPass(presenter);
}

bool plat::waitForInput(uint32_t ms)
{
    // A form's timer and the end of the focus debounce are due like input.
    ms = core::waitLimit(::timeGetTime(), ms, isOurWindow(::GetFocus()));
    static_assert(plat::noWaitLimit == INFINITE, "a wait without limit is an endless one");
    // A device thread's wake ends the wait as a window message does.
    HANDLE wake = wakeEvent();
    DWORD r = ::MsgWaitForMultipleObjectsEx(1, &wake, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1;
}

void plat::wakeMainLoop()
{
    ::SetEvent(wakeEvent());
}

bool plat::appIsActive()
{
    HWND main = win32::mainWindow();
    if (main && ::IsIconic(main)) {
        core::forgetFocus();
        return false;
    }
    return core::appActive(::timeGetTime(), isOurWindow(::GetFocus()));
}

void plat::appMinimize()
{
    if (HWND main = win32::mainWindow())
        ::ShowWindow(main, SW_MINIMIZE);
}

int32_t plat::screenWidth()
{
    return ::GetSystemMetrics(SM_CXSCREEN);
}
int32_t plat::screenHeight()
{
    return ::GetSystemMetrics(SM_CYSCREEN);
}

TPoint plat::cursorPos()
{
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
}

void plat::raiseProcessPriority()
{
    ::SetPriorityClass(::GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
}
