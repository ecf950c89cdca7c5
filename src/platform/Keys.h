#pragma once
// Keys arrive everywhere as Windows virtual-key codes (0-255). A backend
// reports the code a US layout gives at the physical key, so the piano keeps
// its shape on any layout; the label is the current layout's character.
#include <cstdint>

namespace plat {

// The unshifted character the current layout gives for a virtual key, letters
// in upper case (MapVirtualKeyA with MAPVK_VK_TO_CHAR); 0 when there is none.
uint8_t keyLabelChar(int32_t virtualKey);

} // namespace plat
