#include "windows/WindowsHost.h"

WindowsHost windowsHost;
