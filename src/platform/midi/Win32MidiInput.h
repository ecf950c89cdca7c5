#pragma once
// The winmm input's pieces that the Windows backend's wait and its tests
// reach: the event the driver's callback signals, and the callback itself.
#include "platform/win32/Win32Api.h"

#include <mmsystem.h>

namespace win32 {

// Signalled whenever an input event is queued; plat::waitForInput ends on
// it as on a window message. Made on first use, never closed.
HANDLE midiInWakeEvent();

// The chosen device's callback, run on winmm's own thread: MIM_DATA queues
// the message, MIM_CLOSE that the device has gone (unless we closed it),
// everything else is ignored.
void CALLBACK midiInCallback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

} // namespace win32
