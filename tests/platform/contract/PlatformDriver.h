#pragma once
// What one backend's test program gives the platform contract
// (PlatformContract.cpp): the ways its system lets a test do what a user
// does. Everything the contract asserts goes through the seams in
// src/platform/*.h; only the injection of input and the reading of the
// screen differ by backend, and each backend has one driver file for them:
//
//   headless  tests/platform/contract/HeadlessDriver.cpp (scripted events and
//             MIDI, the manual clock, the recorded screen)
//   sdl       tests/platform/sdl/SdlDriver.cpp (XTest keys and pointer on an Xvfb
//             display with a window manager, screen grabs, a JACK server with
//             a MIDI keyboard stand-in)
//   win32     tests/win32/Win32Driver.cpp (posted window messages, another
//             window taking the focus, GetPixel, winmm's input callback)
//
// Times are on the backend's clock (plat::timeGetTime): the manual one of the
// headless backend, the wall clock elsewhere.
#include "platform/Form.h"

#include <cstdint>
#include <vector>

namespace contract {

class Driver {
  public:
    virtual ~Driver() = default;

    // Before and after every case: a fresh desktop where the backend has
    // one (headless), nothing of the last case's left over (foreign windows,
    // typists still typing).
    virtual void setUp() {}
    virtual void tearDown() {}

    // Shown, on the screen and holding the keyboard focus.
    virtual void showFocused(plat::Form& form) = 0;

    // A physical key pressed or released at the place a US layout has the
    // virtual key; it goes to the focused form.
    virtual void key(plat::Form& focused, uint16_t virtualKey, bool down) = 0;
    // The same key pressed and released from outside the test's thread,
    // delayMs from now, while the test waits for input.
    virtual void keyLater(plat::Form& focused, uint16_t virtualKey, uint32_t delayMs) = 0;

    // The pointer at a client pixel of the form (outside it too): moved
    // there, then the button pressed or released. The driver keeps the
    // buttons held, as the system would.
    virtual void mouseMove(plat::Form& form, int32_t x, int32_t y) = 0;
    virtual void mouseButton(plat::Form& form, plat::MouseButton button, bool down, int32_t x, int32_t y) = 0;

    // Another program's window takes the keyboard focus.
    virtual void focusAway() = 0;
    // The user brings the minimised program back (taskbar, window list).
    virtual void restore(plat::Form& form) = 0;
    // The system shows the form's window as minimised (iconified).
    virtual bool looksMinimised(plat::Form& form) = 0;
    // The system asks the window to close (title bar, Alt+F4, taskbar).
    virtual void closeRequest(plat::Form& form) = 0;

    // What the screen shows at a client pixel of the form, as 0xRRGGBB.
    virtual uint32_t screenPixel(plat::Form& form, int32_t x, int32_t y) = 0;

    // A MIDI input device of the driver's own: its id in the input list
    // (plat::midiInNumDevs), or -1 where the system gives a test none (Wine
    // has no MIDI device): the driver then stands in for the system's
    // device thread, delivering as it would to a chosen device.
    virtual int32_t midiInputDevice() = 0;
    // The device plays these bytes, one message, from its own thread where
    // the system has one.
    virtual void midiInputPlays(const std::vector<uint8_t>& bytes) = 0;
    // The device vanishes (unplugged, its program ended).
    virtual void midiInputVanishes() = 0;
};

// Defined by the driver file linked into the test program.
Driver& driver();

} // namespace contract
