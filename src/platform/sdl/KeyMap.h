#pragma once
// Physical keys to the program's virtual-key codes. The code is the one a US
// layout gives at that physical key, whatever layout is active, so the piano
// keeps its shape on AZERTY or QWERTZ; only the labels follow the layout.
#include <SDL.h>

#include <cstdint>

namespace sdldesk {

// 0 when the key has no virtual-key code the program knows.
uint16_t virtualKeyOf(SDL_Scancode scancode);
// The first physical key that gives the code; SDL_SCANCODE_UNKNOWN if none.
SDL_Scancode scancodeOf(int32_t virtualKey);
// The current layout's unshifted character at the key of the code, letters
// in upper case; 0 for none, dead keys and characters outside Latin-1.
uint8_t layoutCharacter(int32_t virtualKey);
// The layout changed: labels are read again on their next use.
void forgetLayout();

} // namespace sdldesk
