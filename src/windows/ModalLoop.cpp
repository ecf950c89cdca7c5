#include "windows/ModalLoop.h"

#include <algorithm>

void modalTurn(WindowsHost& host, const std::function<bool()>& stillOpen, ModalTurn how)
{
    uint32_t limit = how.frameMs;
    if (how.serveEngine)
        host.poll();
    plat::processMessages();
    if (!stillOpen())
        return;
    // Asked after the pass: its handlers may have played or released notes.
    if (how.serveEngine)
        limit = std::min(limit, host.waitLimit());
    plat::waitForInput(limit);
}
