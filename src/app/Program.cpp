#include "app/Program.h"

#include "app/SettingsFiles.h"
#include "app/Wmain.h"
#include "platform/Application.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/WindowsHost.h"
#include "windows/Wselector.h"

const AnsiString applicationTitle = "Kelvara Virtual Piano Keyboard";

Program::Program(Start start)
    : earlySplash_(start == Start::SplashFirst), synth(options, controls), styles(readableStyleLibraryPath())
{
}

Program::EarlySplash::EarlySplash(bool show)
{
    if (!show)
        return;
    plat::appSetTitle(applicationTitle);
    FfreeAppsSplashScreen = new TFfreeAppsSplashScreen();
    FfreeAppsSplashScreen->beginSplash(false);
    // One pass paints it onto the screen; the splash is the only window yet,
    // so nothing else can run.
    plat::processMessages();
    shown = true;
}

Program::EarlySplash::~EarlySplash()
{
    // Still here only when the program's construction failed half-way.
    if (shown) {
        delete FfreeAppsSplashScreen;
        FfreeAppsSplashScreen = nullptr;
    }
}

Program::~Program()
{
    destroyForms();
}

void Program::createForms()
{
    if (Fmain != nullptr)
        return;
    plat::appSetTitle(applicationTitle);
    Fmain = new TFmain(synth);
    Fdialog = new TFdialog();
    Fselector = new TFselector();
    if (FfreeAppsSplashScreen == nullptr)
        FfreeAppsSplashScreen = new TFfreeAppsSplashScreen();

    windowsHost.poll = [this] { synth.poll(); };
    windowsHost.waitLimit = [this] { return synth.waitLimit(); };
    windowsHost.selectorChose = [this](void* target, int32_t index) { synth.selectorChose(target, index); };
    windowsHost.mainKeyUp = [](uint16_t& key, plat::ShiftState shift) {
        if (Fmain != nullptr)
            Fmain->FormKeyUp(key, shift);
    };
    windowsHost.mainClosing = [] { return Fmain != nullptr && Fmain->closing; };
    windowsHost.whiteModel = [this] { return options.whiteModel; };
    windowsHost.mainForm = Fmain;
}

void Program::destroyForms()
{
    windowsHost = WindowsHost{};
    delete FfreeAppsSplashScreen;
    FfreeAppsSplashScreen = nullptr;
    delete Fselector;
    Fselector = nullptr;
    delete Fdialog;
    Fdialog = nullptr;
    delete Fmain;
    Fmain = nullptr;
}

void Program::run()
{
    createForms();
    if (earlySplash_.shown) {
        // The splash is up already: the main loop starts now, and it shows
        // the main window once the splash has gone.
        Fmain->stopTimer();
        Fmain->timerTimer();
        return;
    }
    Fmain->show();
    while (Fmain->visible()) {
        plat::processMessages();
        if (!Fmain->visible())
            break;
        plat::waitForInput(10);
    }
}
