#include "app/Program.h"

#include "app/SettingsFiles.h"
#include "app/Wmain.h"
#include "platform/Application.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/WindowsHost.h"
#include "windows/Wselector.h"

const AnsiString applicationTitle = "Kelvara Virtual Piano Keyboard";

Program::Program() : synth(options, controls), styles(readableStyleLibraryPath())
{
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
    FfreeAppsSplashScreen = new TFfreeAppsSplashScreen();

    windowsHost.poll = [this] { synth.poll(); };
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
    Fmain->show();
    while (Fmain->visible()) {
        plat::processMessages();
        if (!Fmain->visible())
            break;
        plat::waitForInput(10);
    }
}
