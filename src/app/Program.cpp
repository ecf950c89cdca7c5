#include "app/Program.h"

#include "app/SettingsFiles.h"
#include "app/Wmain.h"
#include "platform/Application.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/Wselector.h"

#include <cstdio>
#include <exception>

const AnsiString applicationTitle = "Kelvara Virtual Piano Keyboard";

Program::Program(Start start, std::unique_ptr<SplashPicture> pictureAhead)
    : pictureAhead_(std::move(pictureAhead)), earlySplash_(start == Start::SplashFirst, *this),
      synth(options, controls), styles(readableStyleLibraryPath())
{
}

Program::EarlySplash::EarlySplash(bool show, Program& program)
{
    if (!show)
        return;
    plat::appSetTitle(applicationTitle);
    std::unique_ptr<TFfreeAppsSplashScreen>& splash = program.forms_.splash;
    splash = std::make_unique<TFfreeAppsSplashScreen>(program.host_);
    splash->usePictureAhead(std::move(program.pictureAhead_));
    FfreeAppsSplashScreen = splash.get();
    FfreeAppsSplashScreen->beginSplash(false);
    // One pass paints it onto the screen; the splash is the only window yet,
    // so nothing else can run.
    plat::processMessages();
    shown = true;
}

Program::EarlySplash::~EarlySplash()
{
    // When the program's construction failed half-way the splash goes with
    // forms_ right after this: its name must not outlive it.
    if (shown)
        FfreeAppsSplashScreen = nullptr;
}

Program::~Program()
{
    destroyForms();
}

void Program::createForms()
{
    if (forms_.main)
        return;
    plat::appSetTitle(applicationTitle);
    forms_.main = std::make_unique<TFmain>(synth);
    Fmain = forms_.main.get();
    forms_.dialog = std::make_unique<TFdialog>(host_);
    Fdialog = forms_.dialog.get();
    forms_.selector = std::make_unique<TFselector>(host_);
    Fselector = forms_.selector.get();
    if (!forms_.splash) {
        forms_.splash = std::make_unique<TFfreeAppsSplashScreen>(host_);
        forms_.splash->usePictureAhead(std::move(pictureAhead_));
    }
    FfreeAppsSplashScreen = forms_.splash.get();
}

void Program::destroyForms()
{
    // In the reverse order of their making; each name goes with its window.
    FfreeAppsSplashScreen = nullptr;
    forms_.splash.reset();
    Fselector = nullptr;
    forms_.selector.reset();
    Fdialog = nullptr;
    forms_.dialog.reset();
    Fmain = nullptr;
    forms_.main.reset();
}

void Program::Host::poll()
{
    program_.synth.poll();
}
uint32_t Program::Host::waitLimit()
{
    return program_.synth.waitLimit();
}
void Program::Host::selectorChose(void* target, int32_t index)
{
    program_.synth.selectorChose(target, index);
}
void Program::Host::mainKeyUp(uint16_t& key, plat::ShiftState shift)
{
    if (Fmain != nullptr)
        Fmain->FormKeyUp(key, shift);
}
bool Program::Host::mainClosing()
{
    return Fmain != nullptr && Fmain->closing;
}
bool Program::Host::whiteModel()
{
    return program_.options.whiteModel;
}
plat::Form* Program::Host::mainForm()
{
    return Fmain;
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

void runShowingFailures(const std::function<void()>& run)
{
    AnsiString message;
    try {
        run();
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        // Nothing to say about it beyond that it happened.
    }
    std::fprintf(stderr, "%s: %s\n", plat::appTitle().c_str(), message.c_str());
    std::fflush(stderr);
    plat::showErrorMessage(plat::appTitle(), message);
}
