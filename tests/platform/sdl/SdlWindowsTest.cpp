// What only the SDL backend has, on a display and window manager of the
// test's own: a keyboard layout switched under a key (the code stays the
// physical key's, the label follows the layout). What every backend does
// alike (windows, presenting, keys, mouse and capture, focus, minimising,
// the close request, waits) is the platform contract's
// (tests/platform/contract), which sdl_contract_tests runs on this backend.
#include "ChildProcess.h"
#include "DesktopSession.h"

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using sdltest::display;

struct ProbeForm : plat::Form {
    explicit ProbeForm(plat::FormKind kind, int32_t width, int32_t height, int32_t left, int32_t top) : plat::Form(kind)
    {
        setClientSize(width, height);
        setPosition(left, top);
    }
    std::vector<std::string> seen;

    void FormKeyDown(uint16_t& key, plat::ShiftState) override { seen.push_back("down " + std::to_string(key)); }
    void FormKeyUp(uint16_t& key, plat::ShiftState) override { seen.push_back("up " + std::to_string(key)); }
    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        for (const std::string& s : seen)
            if (s.rfind("down ", 0) == 0 || s.rfind("up ", 0) == 0)
                out.push_back(s);
        return out;
    }
};

// Runs the message loop until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    double end = nowMs() + timeoutMs;
    while (true) {
        plat::processMessages();
        if (done())
            return true;
        if (nowMs() > end)
            return false;
        plat::waitForInput(5);
    }
}

void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// Shown, on the screen and holding the keyboard focus.
void showFocused(ProbeForm& f)
{
    f.show();
    ASSERT_TRUE(pumpUntil([&] { return f.active(); })) << "the window never got the focus";
    pumpFor(100);
}

TEST(SdlWindows, AKeyKeepsItsPhysicalCodeWhenTheLayoutMovesItsLabel)
{
    ProbeForm f(plat::FormKind::Main, 100, 60, 100, 100);
    showFocused(f);
    EXPECT_EQ(plat::keyLabelChar('Z'), 'Z');
    EXPECT_EQ(plat::keyLabelChar('Y'), 'Y');

    // On a German layout the key right of T gives Z: the label moves, the
    // code of the physical key stays.
    unsigned int usZ = display->keycodeOf(XK_z);
    ChildOptions o;
    o.env["DISPLAY"] = display->displayName();
    ChildProcess german({"setxkbmap", "de"}, o);
    ASSERT_EQ(german.waitExit(10000), std::optional<int>(0));
    EXPECT_TRUE(pumpUntil([] { return plat::keyLabelChar('Z') == 'Y'; }));
    EXPECT_EQ(plat::keyLabelChar('Y'), 'Z');
    f.seen.clear();
    display->keyCode(usZ, true);
    display->keyCode(usZ, false);
    pumpUntil([&] { return f.keys().size() >= 2; }, 2000);
    EXPECT_EQ(f.keys(), (std::vector<std::string>{"down 90", "up 90"}));

    ChildProcess us({"setxkbmap", "us"}, o);
    ASSERT_EQ(us.waitExit(10000), std::optional<int>(0));
    EXPECT_TRUE(pumpUntil([] { return plat::keyLabelChar('Z') == 'Z'; }));
}

} // namespace
