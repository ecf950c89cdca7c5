#pragma once
// A desktop for the secondary windows: the headless backend with the three
// forms created, a stand-in main window and the engine's services faked
// through the host the forms are made with, recording what they ask of it.
#include "gfx/ControlContext.h"
#include "gfx/Limage.h"
#include "gfx/PngFile.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Time.h"
#include "platform/headless/Headless.h"
#include "support/Pixels.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/WindowsHost.h"
#include "windows/Wselector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// Stands in for the main window: records what reaches it and, as the real
// one does, hands key presses to an open pop-up and closes it on a click.
class FakeMain : public plat::Form {
  public:
    FakeMain() : plat::Form(plat::FormKind::Main) { setClientSize(980, 290); }
    std::vector<uint16_t> keysDown, keysUp;
    int32_t mouseDowns = 0;
    bool closing = false;
    std::function<void()> onDeactivate; // the real one redraws itself when another window takes the focus

    void FormKeyDown(uint16_t& key, plat::ShiftState shift) override
    {
        if (Fselector != nullptr && Fselector->visible()) {
            Fselector->FormKeyDown(key, shift);
            return;
        }
        keysDown.push_back(key);
    }
    void FormKeyUp(uint16_t& key, plat::ShiftState) override { keysUp.push_back(key); }
    void FormMouseDown(plat::MouseButton, plat::ShiftState, int32_t, int32_t) override
    {
        if (Fselector != nullptr && Fselector->visible()) {
            Fselector->close();
            return;
        }
        ++mouseDowns;
    }
    void FormCloseQuery(bool& canClose) override
    {
        closing = true;
        canClose = true;
    }
    void FormDeactivate() override
    {
        if (onDeactivate)
            onDeactivate();
    }
};

struct Choice {
    void* target;
    int32_t index;
};

// The engine's services as the windows see them, recorded for the tests;
// a test may put its own engine answers in place.
struct FakeHost final : WindowsHost {
    std::vector<uint32_t> polls;
    std::vector<Choice> choices;
    std::vector<uint16_t> keyUpsHandedOn;
    bool white = true;
    plat::Form* main = nullptr;
    bool* mainClosingFlag = nullptr;
    std::function<void()> onPoll;        // besides recording the poll
    std::function<uint32_t()> untilNote; // the engine's wait limit; none: no note due

    void poll() override
    {
        polls.push_back(headless::now());
        if (onPoll)
            onPoll();
    }
    uint32_t waitLimit() override { return untilNote ? untilNote() : plat::noWaitLimit; }
    void selectorChose(void* target, int32_t index) override { choices.push_back({target, index}); }
    void mainKeyUp(uint16_t& key, plat::ShiftState) override { keyUpsHandedOn.push_back(key); }
    bool mainClosing() override { return mainClosingFlag != nullptr && *mainClosingFlag; }
    bool whiteModel() override { return white; }
    plat::Form* mainForm() override { return main; }
};

class WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        headless::reset();
        plat::appSetTitle("Kelvara Virtual Piano Keyboard");
        main = std::make_unique<FakeMain>();
        main->setPosition(470, 395);
        main->show();
        host.main = main.get();
        host.mainClosingFlag = &main->closing;
        dialog = std::make_unique<TFdialog>(host);
        Fdialog = dialog.get();
        selector = std::make_unique<TFselector>(host);
        Fselector = selector.get();
        splash = std::make_unique<TFfreeAppsSplashScreen>(host);
        FfreeAppsSplashScreen = splash.get();
        controlContext().drawingEnabled = 1;
        controlContext().accentColour = 0x00D89595; // the main window's accent, RGB 149, 149, 216
    }

    void TearDown() override
    {
        FfreeAppsSplashScreen = nullptr;
        splash.reset();
        Fselector = nullptr;
        selector.reset();
        Fdialog = nullptr;
        dialog.reset();
        main.reset();
    }

    // Delivers whatever a test posted and a window did not take.
    void settle()
    {
        while (headless::pendingEvents() > 0) {
            plat::Sleep(1);
            plat::processMessages();
        }
    }

    // Current for the test alone, so every test starts from the defaults.
    SharedControlState controlState;
    std::unique_ptr<FakeMain> main;
    FakeHost host;
    std::unique_ptr<TFdialog> dialog;
    std::unique_ptr<TFselector> selector;
    std::unique_ptr<TFfreeAppsSplashScreen> splash;
    std::vector<uint32_t>& polls = host.polls;
    std::vector<Choice>& choices = host.choices;
    std::vector<uint16_t>& keyUpsHandedOn = host.keyUpsHandedOn;
    bool& whiteModel = host.white;
};

// A pixel of a window's picture as 0x00BBGGRR.
inline TColor formPixel(const plat::Form& form, int32_t x, int32_t y)
{
    return at(*form.surface(), x, y);
}

inline TColor picturePixel(const Limage& p, int32_t x, int32_t y)
{
    return at(p, x, y);
}

// Pictures for a person to look at go under KELVARA_OUT_DIR/windows.
inline void saveWindowPicture(const plat::Form& form, const char* name)
{
    const char* env = std::getenv("KELVARA_OUT_DIR");
    std::filesystem::path dir = env != nullptr && *env != '\0'
                                    ? std::filesystem::path(env)
                                    : std::filesystem::temp_directory_path() / "kelvara-pictures";
    dir /= "windows";
    std::filesystem::create_directories(dir);
    const PixelSurface* s = form.surface();
    Limage copy;
    ASSERT_TRUE(copy.create(s->width, s->height));
    for (int32_t y = 0; y < s->height; ++y)
        std::memcpy(copy.rows[y], s->row(y), static_cast<size_t>(s->width) * 3);
    EXPECT_TRUE(savePng(copy, (dir / name).string()));
}
