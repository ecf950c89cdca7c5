#include "app/Wmain.h"

#include "app/MidiSynth.h"
#include "gfx/ControlContext.h"
#include "platform/Application.h"
#include "platform/Time.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/Wselector.h"

TFmain* Fmain = nullptr;

namespace {

constexpr uint32_t minimiseRetryMs = 3;

int32_t buttonCode(plat::MouseButton button)
{
    switch (button) {
    case plat::MouseButton::Left:
        return 1;
    case plat::MouseButton::Right:
        return 2;
    case plat::MouseButton::Middle:
        break;
    }
    return 0;
}

} // namespace

TFmain::TFmain(MidiSynth& synth) : plat::Form(plat::FormKind::Main), canvas(surface(), this), synth_(synth)
{
    plat::raiseProcessPriority();
    setCaption(plat::appTitle());
    setCursor(plat::CursorShape::HandPoint);
    setPosition(plat::screenWidth() / 2 - width() / 2, plat::screenHeight() / 2 - height() / 2);
    closing = false;
    startTimer(100);
}

TFmain::~TFmain()
{
    if (synth_.form == this)
        synth_.form = nullptr;
    if (controlContext().windowCanvas == &canvas)
        controlContext().windowCanvas = nullptr;
    if (Fmain == this)
        Fmain = nullptr;
}

bool TFmain::dialogShown()
{
    return Fdialog != nullptr && Fdialog->visible();
}

// ============================================================== painting

void TFmain::FormPaint()
{
    const Limage& picture = synth_.picture;
    if (!picture.isValid())
        return;
    canvas.draw(0, 0, picture.surface());
    // Piano keys are drawn straight onto the window; the keyboard's own
    // picture is always current, so a repaint shows the keys as they are.
    const Limage& keys = synth_.keyboard.keyboardImage;
    if (keys.isValid())
        canvas.draw(synth_.keyboardX, synth_.keyboardY, keys.surface());
}

void TFmain::FormCloseQuery(bool& canClose)
{
    closing = true;
    canClose = true;
}

// ============================================================== keys

void TFmain::FormKeyDown(uint16_t& key, plat::ShiftState shift)
{
    if (dialogShown())
        return;
    // An open pop-up takes the key press as its cancel; the key plays nothing.
    if (Fselector != nullptr && Fselector->visible()) {
        Fselector->FormKeyDown(key, shift);
        key = 0;
        return;
    }
    synth_.keyDown(key);
    // Alt combinations keep their system meaning (Alt+F4).
    if (!(shift & plat::ssAlt))
        key = 0;
}

void TFmain::FormKeyPress(char& key)
{
    if (dialogShown())
        return;
    key = 0;
}

void TFmain::FormKeyUp(uint16_t& key, plat::ShiftState shift)
{
    (void)shift;
    if (dialogShown())
        return;
    synth_.keyUp(key);
    key = 0;
}

// ============================================================== mouse

void TFmain::FormMouseDown(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y)
{
    (void)shift;
    if (dialogShown())
        return;
    synth_.mouseDown(x, y, buttonCode(button));
}

void TFmain::FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y)
{
    if (dialogShown())
        return;
    synth_.mouseMove(x, y, (shift & plat::ssLeft) != 0, (shift & plat::ssRight) != 0);
}

void TFmain::FormMouseUp(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y)
{
    if (dialogShown())
        return;
    synth_.mouseUp(x, y, buttonCode(button), (shift & plat::ssLeft) != 0);
}

// ============================================================== main loop

void TFmain::startUp()
{
    if (FfreeAppsSplashScreen != nullptr)
        FfreeAppsSplashScreen->showSplash(false);
    synth_.buildLayout(this);
    synth_.drawKeyboard(false);
    // After a splash that came first, the window appears only now, laid out.
    if (!visible() && !loopShouldEnd())
        show();
    FormPaint();
    plat::timeBeginPeriod(1);
}

void TFmain::loopTurn()
{
    synth_.poll();
    plat::processMessages();
    plat::waitForInput(waitLimit());
    if (synth_.minimiseRequest) {
        // The request stays until the application has really gone inactive.
        if (plat::appIsActive())
            plat::appMinimize();
        else
            synth_.minimiseRequest = false;
    }
}

uint32_t TFmain::waitLimit() const
{
    if (loopShouldEnd())
        return 0;
    // The request is asked of the platform again on the next turn until the
    // application has gone inactive, which need not come as input.
    if (synth_.minimiseRequest)
        return minimiseRetryMs;
    return synth_.waitLimit();
}

bool TFmain::loopShouldEnd() const
{
    return closing || synth_.quitRequested();
}

void TFmain::timerTimer()
{
    stopTimer();
    startUp();
    while (!loopShouldEnd())
        loopTurn();
    plat::timeEndPeriod(1);
    close();
}
