// The platform contract's driver for the SDL backend: keys and the pointer
// are faked through XTest on the test's own Xvfb display, so they reach the
// windows the way a user's do (through the window manager, openbox); another
// program's window takes the focus; the screen is read back from the display;
// a JACK client of the driver's plays the MIDI input.
#include "DesktopSession.h"
#include "JackServer.h"
#include "MidiSender.h"

#include "contract/PlatformDriver.h"

#include "platform/Application.h"
#include "platform/Keys.h"
#include "platform/MidiInput.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using sdltest::display;

// The keysym a US layout has on the key of each virtual key the contract uses.
unsigned long keysymOf(uint16_t virtualKey)
{
    namespace vk = plat::vk;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return XK_0 + (virtualKey - '0');
    if (virtualKey >= vk::F1 && virtualKey <= vk::F12)
        return XK_F1 + (virtualKey - vk::F1);
    switch (virtualKey) {
    case vk::Shift:
        return XK_Shift_L;
    case vk::PageUp:
        return XK_Prior;
    case vk::Left:
        return XK_Left;
    case vk::Comma:
        return XK_comma;
    case vk::Apostrophe:
        return XK_apostrophe;
    case vk::Space:
        return XK_space;
    default:
        ADD_FAILURE() << "no keysym for virtual key " << virtualKey;
        return XK_VoidSymbol;
    }
}

int buttonNumber(plat::MouseButton b)
{
    return b == plat::MouseButton::Left ? 1 : b == plat::MouseButton::Right ? 3 : 2;
}

class SdlDriver : public contract::Driver {
  public:
    void tearDown() override
    {
        joinOutsider();
        keys_.reset();
    }

    void showFocused(plat::Form& form) override
    {
        form.show();
        const double end = nowMs() + 3000;
        while (!form.active() && nowMs() < end) {
            plat::processMessages();
            plat::waitForInput(5);
        }
        EXPECT_TRUE(form.active()) << "the window never got the focus";
        // The window manager's own moves and exposures come after the focus.
        const double settled = nowMs() + 100;
        while (nowMs() < settled) {
            plat::processMessages();
            plat::waitForInput(5);
        }
    }

    void key(plat::Form&, uint16_t virtualKey, bool down) override { display->key(keysymOf(virtualKey), down); }

    void keyLater(plat::Form&, uint16_t virtualKey, uint32_t delayMs) override
    {
        joinOutsider();
        const unsigned long keysym = keysymOf(virtualKey);
        outsider_ = std::thread([keysym, delayMs] {
            sleepMs(static_cast<int>(delayMs));
            display->tap(keysym);
        });
    }

    void mouseMove(plat::Form& form, int32_t x, int32_t y) override
    {
        const TPoint p = form.clientToScreen({x, y});
        display->moveTo(p.X, p.Y);
    }

    void mouseButton(plat::Form& form, plat::MouseButton button, bool down, int32_t x, int32_t y) override
    {
        mouseMove(form, x, y);
        display->button(buttonNumber(button), down);
    }

    // From another thread, as another program would: the test's loop keeps
    // running meanwhile and sees the loss when the system reports it.
    void focusAway() override
    {
        joinOutsider();
        outsider_ = std::thread([] { display->openForeignWindow(600, 600, 100, 100); });
    }

    // Activated through the window manager, as a taskbar does.
    void restore(plat::Form& form) override
    {
        for (const WindowInfo& w : display->windowsOf(getpid()))
            if (w.width == form.width() && w.height == form.height()) {
                display->activate(w.id);
                return;
            }
        ADD_FAILURE() << "no window of " << form.width() << " x " << form.height();
    }

    bool looksMinimised(plat::Form& form) override
    {
        return display->windowGone(getpid(), form.width(), form.height());
    }

    // Alt+F4, which the window manager takes and turns into its close request.
    void closeRequest(plat::Form&) override
    {
        display->key(XK_Alt_L, true);
        display->tap(XK_F4);
        display->key(XK_Alt_L, false);
    }

    uint32_t screenPixel(plat::Form& form, int32_t x, int32_t y) override
    {
        const TPoint p = form.clientToScreen({x, y});
        const ScreenPicture shot = display->grab(p.X, p.Y, 1, 1);
        return shot.rgb.empty() ? 0xFFFFFFFF : shot.at(0, 0);
    }

    // A MIDI keyboard stand-in: a JACK client's output on a server of the
    // driver's own, started with the first MIDI case and kept for the rest.
    int32_t midiInputDevice() override
    {
        if (!jack_) {
            jack_ = std::make_unique<JackServer>();
            setenv("JACK_DEFAULT_SERVER", jack_->name().c_str(), 1);
            setenv("JACK_NO_START_SERVER", "1", 1);
        }
        if (!jack_->ready()) {
            ADD_FAILURE() << "no JACK server of the test's own";
            return -1;
        }
        keys_ = std::make_unique<MidiSender>(jack_->name(), "contractkeys");
        for (int tries = 0; tries < 100; ++tries) {
            for (int32_t id = 0, n = plat::midiInNumDevs(); id < n; ++id) {
                AnsiString name;
                if (plat::midiInDeviceName(id, name) && name == "contractkeys:out")
                    return id;
            }
            usleep(20000);
        }
        ADD_FAILURE() << "the stand-in keyboard is not listed";
        return -1;
    }

    void midiInputPlays(const std::vector<uint8_t>& bytes) override
    {
        if (!keys_)
            return;
        // What is sent after the server took up our connection reaches us.
        keys_->awaitCycles();
        keys_->send(bytes);
    }

    void midiInputVanishes() override { keys_.reset(); }

  private:
    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<MidiSender> keys_;

    // The one thread that acts on the display while the test's loop runs.
    void joinOutsider()
    {
        if (outsider_.joinable())
            outsider_.join();
    }
    std::thread outsider_;
};

} // namespace

contract::Driver& contract::driver()
{
    static SdlDriver d;
    return d;
}
