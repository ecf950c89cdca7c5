// The SDL backend's windows in this process, on a display and window manager
// of the test's own: pictures reach the screen in their colours, keys arrive
// by physical key while labels follow the layout, the mouse is captured while
// a button is held, focus moves between our windows (never to a pop-up), and
// the window manager's close request reaches the form.
#include "ChildProcess.h"
#include "XSession.h"

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

XSession* display = nullptr;

// One display for the whole test program, brought up before SDL is.
class DesktopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        display = new XSession(true);
        ASSERT_TRUE(display->ready()) << "Xvfb or openbox did not start";
        setenv("DISPLAY", display->displayName().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(plat::appInitialize());
    }
    void TearDown() override
    {
        plat::appShutdown();
        delete display;
        display = nullptr;
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

struct ProbeForm : plat::Form {
    explicit ProbeForm(plat::FormKind kind, int32_t width, int32_t height, int32_t left, int32_t top) : plat::Form(kind)
    {
        setClientSize(width, height);
        setPosition(left, top);
    }
    std::vector<std::string> seen;
    TPoint lastMove{-9999, -9999};
    plat::ShiftState moveShift = 0;
    uint32_t fill = 0x808080; // 0xRRGGBB

    static const char* name(plat::MouseButton b)
    {
        return b == plat::MouseButton::Left ? "L" : b == plat::MouseButton::Right ? "R" : "M";
    }
    static std::string at(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }

    void FormKeyDown(uint16_t& key, plat::ShiftState) override { seen.push_back("down " + std::to_string(key)); }
    void FormKeyUp(uint16_t& key, plat::ShiftState) override { seen.push_back("up " + std::to_string(key)); }
    void FormMouseDown(plat::MouseButton b, plat::ShiftState, int32_t x, int32_t y) override
    {
        seen.push_back(std::string("press ") + name(b) + " " + at(x, y));
    }
    void FormMouseUp(plat::MouseButton b, plat::ShiftState, int32_t x, int32_t y) override
    {
        seen.push_back(std::string("release ") + name(b) + " " + at(x, y));
    }
    void FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y) override
    {
        lastMove = {x, y};
        moveShift = shift;
    }
    void FormDeactivate() override { seen.push_back("deactivate"); }
    void FormCloseQuery(bool& canClose) override
    {
        seen.push_back("close query");
        canClose = true;
    }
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

TEST(SdlWindows, PicturesReachTheScreenInTheirColoursAndChangesByTheirRectangles)
{
    ProbeForm f(plat::FormKind::Main, 64, 48, 200, 150);
    f.fill = 0xFF0000;
    f.show();
    ASSERT_TRUE(pumpUntil([&] { return display->waitForWindow(getpid(), 64, 48, 0).has_value(); }));
    pumpFor(200);
    ScreenPicture shot = display->grab(f.left(), f.top(), 64, 48);
    EXPECT_EQ(shot.at(3, 3), 0xFF0000u) << "blue, green, red in memory; red on the screen";
    EXPECT_EQ(shot.at(60, 44), 0xFF0000u);

    // Draw a green square and report it: only it changes.
    const PixelSurface* s = f.surface();
    for (int y = 10; y < 20; ++y)
        for (int x = 30; x < 40; ++x) {
            uint8_t* p = s->row(y) + 3 * x;
            p[0] = 0, p[1] = 0xFF, p[2] = 0;
        }
    f.markDirty({30, 10, 40, 20});
    pumpFor(200);
    shot = display->grab(f.left(), f.top(), 64, 48);
    EXPECT_EQ(shot.at(30, 10), 0x00FF00u);
    EXPECT_EQ(shot.at(39, 19), 0x00FF00u);
    EXPECT_EQ(shot.at(40, 19), 0xFF0000u) << "the right edge is not part of the rectangle";
    EXPECT_EQ(shot.at(29, 10), 0xFF0000u);

    // A new size asks for a new picture and shows it whole.
    f.fill = 0x0000FF;
    f.setClientSize(80, 30);
    ASSERT_TRUE(pumpUntil([&] { return display->waitForWindow(getpid(), 80, 30, 0).has_value(); }));
    pumpFor(200);
    shot = display->grab(f.left(), f.top(), 80, 30);
    EXPECT_EQ(shot.at(0, 0), 0x0000FFu);
    EXPECT_EQ(shot.at(79, 29), 0x0000FFu);
}

TEST(SdlWindows, KeysArriveByPhysicalKeyWhileLabelsFollowTheLayout)
{
    ProbeForm f(plat::FormKind::Main, 100, 60, 100, 100);
    showFocused(f);
    namespace vk = plat::vk;
    struct Case {
        unsigned long keysym;
        uint16_t code;
    };
    const Case cases[] = {
        {XK_z, 'Z'},         {XK_Shift_R, vk::Shift}, {XK_Prior, vk::PageUp},          {XK_F6, vk::F6},
        {XK_Left, vk::Left}, {XK_comma, vk::Comma},   {XK_apostrophe, vk::Apostrophe}, {XK_space, vk::Space}};
    for (const Case& c : cases) {
        f.seen.clear();
        display->tap(c.keysym);
        pumpUntil([&] { return f.keys().size() >= 2; }, 2000);
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(f.keys(), (std::vector<std::string>{"down " + code, "up " + code}))
            << "keysym " << std::hex << c.keysym;
    }
    EXPECT_EQ(plat::keyLabelChar('Z'), 'Z');
    EXPECT_EQ(plat::keyLabelChar('Y'), 'Y');
    EXPECT_EQ(plat::keyLabelChar(vk::Comma), ',');
    EXPECT_EQ(plat::keyLabelChar(vk::F1), 0) << "F1 has no character";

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

TEST(SdlWindows, ButtonsMapToTheirCodesAndAHeldButtonFollowsThePointerOutside)
{
    ProbeForm f(plat::FormKind::Main, 200, 100, 300, 200);
    showFocused(f);
    int left = f.left(), top = f.top();
    const std::pair<int, const char*> buttons[] = {{1, "L"}, {3, "R"}, {2, "M"}};
    for (auto [number, name] : buttons) {
        f.seen.clear();
        display->click(left + 20, top + 30, number);
        pumpUntil([&] { return f.seen.size() >= 2; }, 2000);
        EXPECT_EQ(f.seen, (std::vector<std::string>{std::string("press ") + name + " 20,30",
                                                    std::string("release ") + name + " 20,30"}));
    }

    f.seen.clear();
    display->moveTo(left + 50, top + 50);
    pumpFor(100);
    display->button(1, true);
    pumpFor(100);
    display->moveTo(left - 40, top + 60);
    EXPECT_TRUE(pumpUntil([&] { return f.lastMove.X == -40 && f.lastMove.Y == 60; }))
        << "moves outside the window keep coming while the button is held";
    EXPECT_TRUE(f.moveShift & plat::ssLeft);
    EXPECT_EQ(plat::cursorPos(), (TPoint{left - 40, top + 60}));
    display->button(1, false);
    pumpUntil([&] { return f.seen.size() >= 2; }, 2000);
    EXPECT_EQ(f.seen, (std::vector<std::string>{"press L 50,50", "release L -40,60"}));
}

TEST(SdlWindows, FocusMovesBetweenOurWindowsButNeverToAPopUp)
{
    ProbeForm main(plat::FormKind::Main, 200, 100, 100, 100);
    showFocused(main);
    ProbeForm dialog(plat::FormKind::Dialog, 120, 80, 150, 120);
    ProbeForm popup(plat::FormKind::Popup, 80, 60, 400, 100);

    main.seen.clear();
    dialog.show();
    ASSERT_TRUE(pumpUntil([&] { return dialog.active(); }));
    EXPECT_FALSE(main.active());
    EXPECT_TRUE(main.saw("deactivate"));
    EXPECT_TRUE(plat::appIsActive());

    popup.show();
    ASSERT_TRUE(pumpUntil([&] { return display->waitForWindow(getpid(), 80, 60, 0).has_value(); }));
    pumpFor(300);
    EXPECT_FALSE(popup.active());
    EXPECT_TRUE(dialog.active()) << "keys must keep going to the window that opened the pop-up";
    popup.hide();

    // Hiding the focused window hands the focus back to the main window.
    dialog.hide();
    EXPECT_TRUE(pumpUntil([&] { return main.active(); }));

    // Another program's window takes the focus: the application is inactive.
    main.seen.clear();
    display->openForeignWindow(600, 600, 100, 100);
    EXPECT_TRUE(pumpUntil([] { return !plat::appIsActive(); }));
    EXPECT_TRUE(main.saw("deactivate"));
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

TEST(SdlWindows, AltF4ThroughTheWindowManagerAsksTheFormToClose)
{
    ProbeForm f(plat::FormKind::Main, 150, 80, 200, 200);
    showFocused(f);
    display->key(XK_Alt_L, true);
    display->tap(XK_F4);
    display->key(XK_Alt_L, false);
    EXPECT_TRUE(pumpUntil([&] { return f.saw("close query"); }));
    EXPECT_FALSE(f.visible());
}

TEST(SdlWindows, WaitingForInputEndsWhenAKeyArrives)
{
    ProbeForm f(plat::FormKind::Main, 100, 60, 100, 100);
    showFocused(f);
    // Drain whatever showing the window brought.
    for (int i = 0; i < 100 && plat::waitForInput(100); ++i)
        plat::processMessages();
    EXPECT_FALSE(plat::waitForInput(30)) << "nothing to wait for";

    std::thread typist([] {
        sleepMs(150);
        display->tap(XK_q);
    });
    double start = nowMs();
    bool arrived = plat::waitForInput(5000);
    double waited = nowMs() - start;
    typist.join();
    EXPECT_TRUE(arrived);
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, 2500) << "the wait must end with the key, not its time";
    pumpUntil([&] { return f.keys().size() >= 2; }, 2000);
    EXPECT_EQ(f.keys(), (std::vector<std::string>{"down 81", "up 81"}));
}

} // namespace
