#include "windows/ModalLoop.h"

#include "windows/WindowsHost.h"

#include <algorithm>

void modalTurn(const std::function<bool()>& stillOpen, ModalTurn how)
{
    uint32_t limit = how.frameMs;
    if (how.serveEngine)
        windowsHost().poll();
    plat::processMessages();
    if (!stillOpen())
        return;
    // Asked after the pass: its handlers may have played or released notes.
    if (how.serveEngine)
        limit = std::min(limit, windowsHost().waitLimit());
    plat::waitForInput(limit);
}
