// Entry point: the process-wide objects, the four windows and the main loop.
#include "app/Program.h"

#include "platform/Application.h"
#include "windows/WfreeAppsSplashScreen.h"

int main()
{
    // The splash's picture is drawn while the display connection is made
    // and the options are read; the splash's showing takes it over.
    SplashPictureAhead splashPicture(applicationTitle);
    // No display: nothing to show and nothing to save.
    if (!plat::appInitialize())
        return 0;
    {
        Program program(Program::Start::SplashFirst);
        try {
            program.run();
        } catch (...) {
            // Nothing is shown or printed: the program ends as after a normal
            // close, so the device is closed and the options are saved.
        }
    }
    plat::appShutdown();
    return 0;
}
