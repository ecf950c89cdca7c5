// The platform contract's driver for the headless backend: input is
// scripted at the present moment of the manual clock (or later, for a key
// that arrives during a wait), another program taking the focus is the
// backend's own control, and the screen is the picture it last presented.
#include "PlatformDriver.h"

#include "platform/headless/Headless.h"

namespace {

class HeadlessDriver : public contract::Driver {
  public:
    void setUp() override
    {
        headless::reset();
        held_ = 0;
    }

    void showFocused(plat::Form& form) override { form.show(); }

    void key(plat::Form&, uint16_t virtualKey, bool down) override
    {
        if (down)
            headless::postKeyDown(headless::now(), virtualKey);
        else
            headless::postKeyUp(headless::now(), virtualKey);
    }

    void keyLater(plat::Form&, uint16_t virtualKey, uint32_t delayMs) override
    {
        headless::postKeyDown(headless::now() + delayMs, virtualKey);
        headless::postKeyUp(headless::now() + delayMs, virtualKey);
    }

    // Positions in the window's pixels, as a desktop reports them.
    void mouseMove(plat::Form& form, int32_t x, int32_t y) override
    {
        const int32_t s = form.pixelScale();
        headless::postMouseMove(headless::now(), &form, x * s, y * s, held_);
    }

    void mouseButton(plat::Form& form, plat::MouseButton button, bool down, int32_t x, int32_t y) override
    {
        const plat::ShiftState bit = button == plat::MouseButton::Left    ? plat::ssLeft
                                     : button == plat::MouseButton::Right ? plat::ssRight
                                                                          : plat::ssMiddle;
        // As on a desktop: a press reports its own button held, a release no longer.
        held_ = down ? held_ | bit : held_ & ~bit;
        const int32_t s = form.pixelScale();
        if (down)
            headless::postMouseDown(headless::now(), &form, button, x * s, y * s, held_);
        else
            headless::postMouseUp(headless::now(), &form, button, x * s, y * s, held_);
    }

    void focusAway() override { headless::setApplicationActive(false); }

    void restore(plat::Form&) override { headless::setApplicationActive(true); }
    bool looksMinimised(plat::Form&) override { return headless::minimised(); }

    void closeRequest(plat::Form& form) override { headless::postClose(headless::now(), &form); }

    uint32_t screenPixel(plat::Form& form, int32_t x, int32_t y) override
    {
        const PixelSurface& screen = headless::screenPicture(&form);
        const int32_t s = form.pixelScale();
        x *= s;
        y *= s;
        if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
            return 0xFFFFFFFF; // off the window: no colour of it
        const uint8_t* p = screen.row(y) + 3 * x;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    int32_t midiInputDevice() override
    {
        headless::setMidiInputDevices({"Contract keys"});
        return 0;
    }

    void midiInputPlays(const std::vector<uint8_t>& bytes) override
    {
        uint32_t message = 0;
        for (size_t i = 0; i < bytes.size() && i < 3; ++i)
            message |= uint32_t(bytes[i]) << (8 * i);
        headless::deliverMidiIn(plat::MidiInSource::ChosenDevice, message);
    }

    void midiInputVanishes() override { headless::deliverMidiInGone(plat::MidiInSource::ChosenDevice); }

  private:
    plat::ShiftState held_ = 0;
};

} // namespace

contract::Driver& contract::driver()
{
    static HeadlessDriver d;
    return d;
}
