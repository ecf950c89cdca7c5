// The platform contract's driver for the Windows backend, against the real
// user32 and gdi32 (under Wine in tests/win32/run.sh): keys and mouse
// buttons are posted to the window as the messages a keyboard and mouse
// make (with the key's scan code, so the layout translation runs), the
// pointer is moved with SetCursorPos, a plain window of another class takes
// the focus, the screen is read with GetPixel, and MIDI input comes through
// winmm's callback. Real key presses and clicks are the smoke test's
// (smoke.sh).
#include "contract/PlatformDriver.h"

#include "platform/Application.h"
#include "platform/Keys.h"
#include "platform/Time.h"
#include "platform/midi/Win32MidiInput.h"
#include "platform/win32/Win32Api.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

bool isExtended(uint16_t virtualKey)
{
    namespace vk = plat::vk;
    switch (virtualKey) {
    case vk::PageUp:
    case vk::PageDown:
    case vk::End:
    case vk::Home:
    case vk::Left:
    case vk::Up:
    case vk::Right:
    case vk::Down:
    case vk::Insert:
    case vk::Delete:
        return true;
    default:
        return false;
    }
}

// lParam of a key message: repeat count 1, scan code in bits 16-23, the
// extended flag in bit 24, and for a release the previous-state and
// transition bits.
LPARAM keyLParam(uint16_t virtualKey, bool down)
{
    const uint32_t scan = ::MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    uint32_t lp = 1u | scan << 16 | (isExtended(virtualKey) ? 1u << 24 : 0u);
    if (!down)
        lp |= 0xC0000000u;
    return static_cast<LPARAM>(lp);
}

constexpr char foreignClass[] = "KelvaraContractForeign";

class Win32Driver : public contract::Driver {
  public:
    void setUp() override
    {
        ASSERT_TRUE(plat::appInitialize());
        held_ = 0;
    }

    void tearDown() override
    {
        if (typist_.joinable())
            typist_.join();
        if (foreign_) {
            ::DestroyWindow(foreign_);
            foreign_ = nullptr;
        }
    }

    void showFocused(plat::Form& form) override
    {
        form.show();
        const uint32_t t0 = plat::timeGetTime();
        while (!form.active() && plat::timeGetTime() - t0 < 3000) {
            plat::processMessages();
            plat::waitForInput(5);
        }
        EXPECT_TRUE(form.active()) << "the window never got the focus";
        // Named now: naming it later would bring messages of its own.
        EXPECT_NE(windowOf(form), nullptr);
        plat::processMessages();
    }

    void key(plat::Form& focused, uint16_t virtualKey, bool down) override
    {
        ::PostMessageA(windowOf(focused), down ? WM_KEYDOWN : WM_KEYUP, virtualKey, keyLParam(virtualKey, down));
        // The character TranslateMessage makes of a key-down is posted behind
        // whatever is queued already. A keyboard's release is input, which
        // comes after posted messages; a posted one would overtake the
        // character, so the press is handled before the release is posted.
        if (down)
            plat::processMessages();
    }

    void keyLater(plat::Form& focused, uint16_t virtualKey, uint32_t delayMs) override
    {
        if (typist_.joinable())
            typist_.join();
        HWND h = windowOf(focused);
        typist_ = std::thread([h, virtualKey, delayMs] {
            ::Sleep(delayMs);
            ::PostMessageA(h, WM_KEYDOWN, virtualKey, keyLParam(virtualKey, true));
            ::PostMessageA(h, WM_KEYUP, virtualKey, keyLParam(virtualKey, false));
        });
    }

    void mouseMove(plat::Form& form, int32_t x, int32_t y) override
    {
        const LPARAM at = place(form, x, y);
        ::PostMessageA(windowOf(form), WM_MOUSEMOVE, held_, at);
    }

    void mouseButton(plat::Form& form, plat::MouseButton button, bool down, int32_t x, int32_t y) override
    {
        UINT msg = 0;
        WPARAM bit = 0;
        switch (button) {
        case plat::MouseButton::Left:
            msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP, bit = MK_LBUTTON;
            break;
        case plat::MouseButton::Right:
            msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP, bit = MK_RBUTTON;
            break;
        case plat::MouseButton::Middle:
            msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP, bit = MK_MBUTTON;
            break;
        }
        // A press reports its own button held, a release no longer.
        held_ = down ? held_ | bit : held_ & ~bit;
        const LPARAM at = place(form, x, y);
        ::PostMessageA(windowOf(form), msg, held_, at);
    }

    void focusAway() override
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = foreignClass;
        ::RegisterClassA(&wc); // fails harmlessly when registered already
        foreign_ = ::CreateWindowExA(0, foreignClass, "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 600,
                                     200, 150, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(foreign_, nullptr);
        ::SetForegroundWindow(foreign_);
        ::SetFocus(foreign_);
    }

    void restore(plat::Form& form) override
    {
        HWND h = windowOf(form);
        // Under Wine the window manager may finish minimising after Windows
        // already calls the window iconic, and undo a restore asked before
        // that: asked again until it holds.
        const uint32_t t0 = plat::timeGetTime();
        do {
            ::ShowWindow(h, SW_RESTORE);
            ::SetForegroundWindow(h);
            const uint32_t t1 = plat::timeGetTime();
            while (plat::timeGetTime() - t1 < 200) {
                plat::processMessages();
                plat::waitForInput(5);
            }
        } while (::IsIconic(h) && plat::timeGetTime() - t0 < 3000);
    }

    bool looksMinimised(plat::Form& form) override { return ::IsIconic(windowOf(form)); }

    void closeRequest(plat::Form& form) override { ::PostMessageA(windowOf(form), WM_CLOSE, 0, 0); }

    uint32_t screenPixel(plat::Form& form, int32_t x, int32_t y) override
    {
        HWND h = windowOf(form);
        if (!h)
            return 0xFFFFFFFF;
        const int32_t s = form.pixelScale();
        HDC dc = ::GetDC(h);
        const COLORREF c = ::GetPixel(dc, x * s, y * s);
        ::ReleaseDC(h, dc);
        if (c == CLR_INVALID)
            return 0xFFFFFFFF;
        return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }

    // Wine has no MIDI device: the driver is winmm's thread, calling the
    // chosen device's callback as the driver would (from a thread of its
    // own, as there).
    int32_t midiInputDevice() override { return -1; }

    void midiInputPlays(const std::vector<uint8_t>& bytes) override
    {
        DWORD_PTR packed = 0;
        for (size_t i = 0; i < bytes.size() && i < 3; ++i)
            packed |= DWORD_PTR(bytes[i]) << (8 * i);
        std::thread([packed] { win32::midiInCallback(nullptr, MIM_DATA, 0, packed, ::timeGetTime()); }).join();
    }

    void midiInputVanishes() override
    {
        std::thread([] { win32::midiInCallback(nullptr, MIM_CLOSE, 0, 0, 0); }).join();
    }

  private:
    // The form's window, found by a caption the driver gives it once.
    static HWND windowOf(plat::Form& form)
    {
        const std::string caption = "contract form " + std::to_string(reinterpret_cast<uintptr_t>(&form));
        if (HWND h = ::FindWindowExA(nullptr, nullptr, "KelvaraForm", caption.c_str()))
            return h;
        form.setCaption(caption);
        return ::FindWindowExA(nullptr, nullptr, "KelvaraForm", caption.c_str());
    }

    // The pointer goes there on the screen; the message carries the
    // window's pixels, negative left of and above it.
    LPARAM place(plat::Form& form, int32_t x, int32_t y)
    {
        const TPoint screen = form.clientToScreen({x, y});
        ::SetCursorPos(screen.X, screen.Y);
        const int32_t s = form.pixelScale();
        return MAKELPARAM(static_cast<WORD>(x * s), static_cast<WORD>(y * s));
    }

    WPARAM held_ = 0;
    HWND foreign_ = nullptr;
    std::thread typist_;
};

} // namespace

contract::Driver& contract::driver()
{
    static Win32Driver d;
    return d;
}
