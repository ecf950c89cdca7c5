// What only the SDL backend has, on a display and window manager of the
// test's own: a keyboard layout switched under a key (the code stays the
// physical key's, the label follows the layout) and minimising through the
// window manager. What every backend does alike (windows, presenting, keys,
// mouse and capture, focus, the close request, waits) is the platform
// contract's (tests/platform/contract), which the SDL test program
// sdl_contract_tests runs on this backend.
#include "ChildProcess.h"
#include "DesktopSession.h"

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
    uint32_t fill = 0x808080; // 0xRRGGBB

    void FormKeyDown(uint16_t& key, plat::ShiftState) override { seen.push_back("down " + std::to_string(key)); }
    void FormKeyUp(uint16_t& key, plat::ShiftState) override { seen.push_back("up " + std::to_string(key)); }
    void FormDeactivate() override { seen.push_back("deactivate"); }
    void FormPaint() override
    {
        const PixelSurface* s = surface();
        for (int32_t y = 0; y < s->height; ++y)
            for (int32_t x = 0; x < s->width; ++x) {
                uint8_t* p = s->row(y) + 3 * x;
                p[0] = fill & 0xFF; // blue first
                p[1] = (fill >> 8) & 0xFF;
                p[2] = (fill >> 16) & 0xFF;
            }
    }
    bool saw(const std::string& what) const { return std::find(seen.begin(), seen.end(), what) != seen.end(); }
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

TEST(SdlWindows, MinimisingDeactivatesTheApplicationAndRestoringShowsThePictureAgain)
{
    ProbeForm f(plat::FormKind::Main, 90, 70, 250, 250);
    f.fill = 0x00FF00;
    showFocused(f);
    std::optional<WindowInfo> w = display->waitForWindow(getpid(), 90, 70, 1000);
    ASSERT_TRUE(w.has_value());
    f.seen.clear();
    plat::appMinimize();
    EXPECT_TRUE(pumpUntil([] { return !plat::appIsActive(); }));
    EXPECT_TRUE(f.saw("deactivate"));
    EXPECT_TRUE(display->windowGone(getpid(), 90, 70)) << "the window should be iconified";
    EXPECT_TRUE(f.visible()) << "a minimised form is still a shown form";

    display->activate(w->id);
    EXPECT_TRUE(pumpUntil([&] { return f.active(); }));
    pumpFor(200);
    EXPECT_EQ(display->grab(f.left(), f.top(), 90, 70).at(45, 35), 0x00FF00u);
}

} // namespace
