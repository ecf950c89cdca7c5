#pragma once
// What the secondary windows (dialog, pop-up selector, splash) need of the
// engine and the main window. They sit below the application, so the
// application implements this and hands it to each window it makes; a
// question it does not answer gets the neutral answer below.
#include "platform/Application.h"
#include "platform/Form.h"

#include <cstdint>

class WindowsHost {
  public:
    virtual void poll() {}                                     // the engine's service turn
    virtual uint32_t waitLimit() { return plat::noWaitLimit; } // how long the engine may wait for input
    virtual void selectorChose(void* target, int32_t index)    // a grid choice for the engine
    {
        (void)target, (void)index;
    }
    virtual void mainKeyUp(uint16_t& key, plat::ShiftState shift) // the main window's key-up handler
    {
        (void)key, (void)shift;
    }
    virtual bool mainClosing() { return false; }       // the main window has been asked to close
    virtual bool whiteModel() { return true; }         // the light colour scheme is chosen
    virtual plat::Form* mainForm() { return nullptr; } // the main window, once it exists

  protected:
    ~WindowsHost() = default;
};
