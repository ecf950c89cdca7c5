#pragma once
// What the backend's modules share about the windows of the program.
#include "platform/win32/Win32Api.h"

namespace win32 {

// The program's main window (the first Main form), null before it exists.
HWND mainWindow();

} // namespace win32
