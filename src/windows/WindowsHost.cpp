/*
 * Holds one process-wide host pointer that is never null: passing null restores the neutral
 * default.
 */
#include "windows/WindowsHost.h"

namespace {

struct NoHost final : WindowsHost {};

NoHost noHost;
WindowsHost* current = &noHost;

} // namespace

WindowsHost& windowsHost()
{
    return *current;
}

void setWindowsHost(WindowsHost* host)
{
    current = host != nullptr ? host : &noHost;
}
