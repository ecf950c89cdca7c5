#pragma once
// One display and window manager of the test program's own for the SDL
// backend's windows, brought up before SDL is and shared by every case.
// Each SDL test program that opens windows includes this once.
#include "XSession.h"

#include "platform/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sdltest {

inline XSession* display = nullptr;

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

inline const auto* const environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

} // namespace sdltest
