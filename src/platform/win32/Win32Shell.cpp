// Documents and web addresses open with whatever the desktop associates with
// them; the shell reports its own failures, so the result is not examined.
#include "platform/Shell.h"

#include "platform/win32/Win32Desktop.h"

#include <shellapi.h>

void plat::shellOpen(const AnsiString& documentOrAddress)
{
    ::ShellExecuteA(win32::mainWindow(), nullptr, documentOrAddress.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
