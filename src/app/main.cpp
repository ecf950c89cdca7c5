// Entry point: the process-wide objects, the four windows and the main loop.
#include "app/CommandLine.h"
#include "app/Program.h"

#include "platform/Application.h"
#include "windows/WfreeAppsSplashScreen.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
    // Before anything starts: --help and --version open no window.
    if (const int exitCode = commandLineExit(argc, argv, std::cout, std::cerr); exitCode >= 0)
        return exitCode;
    // The desktop's libraries load in the background while the splash's
    // picture is drawn.
    plat::appPrepare();
    std::unique_ptr<SplashPicture> splashPicture = drawSplashPictureAhead(applicationTitle);
    // No display: nothing to show and nothing to save.
    if (!plat::appInitialize())
        return 0;
    {
        // A failure is shown, and the program then ends as after a normal
        // close: the device is closed and the options are saved.
        Program program(Program::Start::SplashFirst, std::move(splashPicture));
        runShowingFailures([&program] { program.run(); });
    }
    plat::appShutdown();
    return 0;
}
