#pragma once
// One turn of a window's own message loop: the dialog, the pop-up menu and
// grid, and the splash run these while they are up, in place of the main
// loop's turns.
//
// A turn serves the engine (its notes fall due on time), takes one message
// pass, and then waits on the same wait for input as the main loop: it ends
// for input, a form's timer, the focus debounce and the engine's next due
// note, and for nothing else unless the window has a frame time of its own
// (an animation). An idle modal window thus costs the program no wakeups.
#include "platform/Application.h"
#include "windows/WindowsHost.h"

#include <cstdint>
#include <functional>

struct ModalTurn {
    // A window that animates wakes at this interval while it is up.
    uint32_t frameMs = plat::noWaitLimit;
    // The splash before the engine's start has none to serve.
    bool serveEngine = true;
};

// host is the engine the turn serves. stillOpen is asked after the message
// pass; the turn skips its wait when it says no, so that the loop ends at once.
void modalTurn(WindowsHost& host, const std::function<bool()>& stillOpen, ModalTurn how = {});
