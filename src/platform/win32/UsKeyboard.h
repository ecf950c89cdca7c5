#pragma once
// The typing area of a PC keyboard as a US layout names it. Windows reports
// keys by what the current layout prints on them; the piano wants the place
// of the key, so key events are translated through the scan code.
#include <cstdint>

namespace win32 {

// The virtual-key code a US layout gives at the key with this set-1 scan
// code; 0 for keys outside the typing area (their codes do not depend on the
// layout: function keys, arrows, Shift, the numeric pad).
int32_t usVirtualKeyForScanCode(uint32_t scanCode);
// The scan code of the key that carries this US virtual-key code; 0 when the
// code is not one of the typing area.
uint32_t scanCodeForUsVirtualKey(int32_t virtualKey);

// The code a key message stands for: the US code of the key's place for the
// typing area (only when the scan code is not an extended one), else the
// code Windows reported.
int32_t keyMessageVirtualKey(uint32_t reportedKey, uint32_t lParam);

} // namespace win32
