#pragma once
// The winmm input's callback, which the Windows backend's tests call as the
// driver would.
#include "platform/win32/Win32Api.h"

#include <mmsystem.h>

namespace win32 {

// The chosen device's callback, run on winmm's own thread: MIM_DATA queues a
// channel message and drops the rest (clock, active sensing), MIM_CLOSE
// queues that the device has gone (unless we are closing it, which queues
// that itself), everything else is ignored.
void CALLBACK midiInCallback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

} // namespace win32
