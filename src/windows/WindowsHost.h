#pragma once
// What the secondary windows (dialog, pop-up selector, splash) need of the
// engine and the main window. They sit below the application, so the
// application fills this in at start-up, before any of them is shown; every
// entry left empty is simply not called.
#include "platform/Form.h"

#include <cstdint>
#include <functional>

struct WindowsHost {
    std::function<void()> poll;                                           // the engine's service turn
    std::function<uint32_t()> waitLimit;                                  // how long the engine may wait for input
    std::function<void(void* target, int32_t index)> selectorChose;       // a grid choice for the engine
    std::function<void(uint16_t& key, plat::ShiftState shift)> mainKeyUp; // the main window's key-up handler
    std::function<bool()> mainClosing;                                    // the main window has been asked to close
    std::function<bool()> whiteModel;                                     // the light colour scheme is chosen
    plat::Form* mainForm = nullptr;
};

extern WindowsHost windowsHost;
