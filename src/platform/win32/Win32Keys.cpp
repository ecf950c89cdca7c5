// Key labels: the character the current layout prints on the key that a US
// layout calls virtualKey.
#include "platform/Keys.h"

#include "platform/win32/UsKeyboard.h"
#include "platform/win32/Win32Api.h"

uint8_t plat::keyLabelChar(int32_t virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return 0;
    UINT layoutKey = static_cast<UINT>(virtualKey);
    if (uint32_t scan = win32::scanCodeForUsVirtualKey(virtualKey))
        layoutKey = ::MapVirtualKeyA(scan, MAPVK_VSC_TO_VK);
    if (layoutKey == 0)
        return 0;
    UINT ch = ::MapVirtualKeyA(layoutKey, MAPVK_VK_TO_CHAR);
    if (ch & 0x80000000u) // a dead key: it prints nothing by itself
        return 0;
    ch &= 0xFFFF;
    return ch >= 0x20 && ch <= 0xFF ? static_cast<uint8_t>(ch) : 0;
}
