#pragma once
// The application object: what a backend must provide besides its windows.
//
//   appPrepare                 begin, in the background, what appInitialize
//                              will need (loading libraries); optional
//   appInitialize/appShutdown  bring the windowing system up and down
//   appSetTitle/appTitle       the application title
//   processMessages            hand every queued event to its form's handlers,
//                              then present the dirty parts of every window
//   waitForInput               sleep for at most ms, ending early when input
//                              arrives (true then); noWaitLimit waits for
//                              input alone (see below)
//   wakeMainLoop               how a device thread ends that wait
//   appIsActive                some window of ours has the keyboard focus
//   appMinimize                minimise the application
//   screen size, pointer position on the screen, process priority
//   showErrorMessage           a message box of the system's, where there is
//                              a display, for a failure that ends the program
#include "platform/Types.h"

#include <cstdint>

namespace plat {

// Called once before appInitialize, while the process has one thread; the
// caller may do other work until appInitialize, which waits for this.
void appPrepare();
bool appInitialize(); // false: no display; the program then ends quietly
void appShutdown();
void appSetTitle(const AnsiString& title);
const AnsiString& appTitle();

void processMessages();
// The limit of a wait that only input ends. With it a backend blocks until
// an event is queued or one of its own form timers falls due; where its
// active state changes without an event (a focus debounce), the moment that
// change falls due ends the wait too. An idle program then wakes no more
// than the platform makes it.
constexpr uint32_t noWaitLimit = 0xFFFFFFFF;
bool waitForInput(uint32_t ms);
// Ends a waitForInput in progress, or the next one, at once: a thread of a
// device (MIDI input) has queued something for the main thread. Any thread
// but a real-time one: it may take a lock. Nothing while the display is down.
void wakeMainLoop();
bool appIsActive();
void appMinimize();

int32_t screenWidth();
int32_t screenHeight();
TPoint cursorPos();

void raiseProcessPriority(); // SetPriorityClass(ABOVE_NORMAL) where it exists

// Shows text under the title in a message box and returns once it has been
// dismissed; without a display nothing is shown.
void showErrorMessage(const AnsiString& title, const AnsiString& text);

} // namespace plat
