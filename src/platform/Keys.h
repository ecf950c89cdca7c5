#pragma once
// Keys arrive everywhere as Windows virtual-key codes (0-255). A backend
// reports the code a US layout gives at the physical key, so the piano keeps
// its shape on any layout; the label is the current layout's character.
#include <cstdint>

namespace plat {

// The virtual-key codes the program, its backends and its tests name. A
// letter or digit key's code is its upper-case character ('A', '7'); the
// punctuation keys carry the names of what a US layout prints on them.
namespace vk {
enum Code : uint16_t {
    Back = 8,
    Tab = 9,
    Return = 13,
    Shift = 16,
    Control = 17,
    Alt = 18,
    Pause = 19,
    CapsLock = 20,
    Escape = 27,
    Space = 32,
    PageUp = 33,
    PageDown = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    PrintScreen = 44,
    Insert = 45,
    Delete = 46,
    LeftWindows = 91,
    RightWindows = 92,
    Applications = 93,
    Numpad0 = 96,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    Multiply = 106,
    Add = 107,
    Subtract = 109,
    Decimal = 110,
    Divide = 111,
    F1 = 112,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    NumLock = 144,
    ScrollLock = 145,
    Semicolon = 186,
    Equals = 187,
    Comma = 188,
    Minus = 189,
    Period = 190,
    Slash = 191,
    Grave = 192,
    LeftBracket = 219,
    Backslash = 220,
    RightBracket = 221,
    Apostrophe = 222,
    ExtraBackslash = 226, // the key beside the left Shift on ISO keyboards
};
} // namespace vk

// One row of a backend's table from its system's physical key codes to the
// codes a US layout gives there.
template <typename Physical> struct PhysicalKey {
    Physical physical;
    uint16_t virtualKey;
};

// The unshifted character the current layout gives for a virtual key, letters
// in upper case (MapVirtualKeyA with MAPVK_VK_TO_CHAR); 0 when there is none.
uint8_t keyLabelChar(int32_t virtualKey);

} // namespace plat
