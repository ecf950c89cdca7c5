// The table of physical keys and their virtual-key codes, and the labels the
// current keyboard layout gives them.
#include "KeyMap.h"

#include "platform/Keys.h"

#include <array>

namespace {

namespace vk = plat::vk;

using KeyCode = plat::PhysicalKey<SDL_Scancode>;

// What a US layout gives at each physical key, as Windows numbers it. Where
// two keys give one code (both Shift keys, both Enter keys) the first one
// listed carries the label.
constexpr KeyCode keyCodes[] = {
    {SDL_SCANCODE_A, 'A'},
    {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'},
    {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},
    {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'},
    {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'},
    {SDL_SCANCODE_N, 'N'},
    {SDL_SCANCODE_O, 'O'},
    {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'},
    {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'},
    {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'},
    {SDL_SCANCODE_V, 'V'},
    {SDL_SCANCODE_W, 'W'},
    {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'},
    {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, vk::Return},
    {SDL_SCANCODE_ESCAPE, vk::Escape},
    {SDL_SCANCODE_BACKSPACE, vk::Back},
    {SDL_SCANCODE_TAB, vk::Tab},
    {SDL_SCANCODE_SPACE, vk::Space},
    {SDL_SCANCODE_MINUS, vk::Minus},
    {SDL_SCANCODE_EQUALS, vk::Equals},
    {SDL_SCANCODE_LEFTBRACKET, vk::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, vk::RightBracket},
    {SDL_SCANCODE_BACKSLASH, vk::Backslash},
    {SDL_SCANCODE_NONUSHASH, vk::Backslash},
    {SDL_SCANCODE_SEMICOLON, vk::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, vk::Apostrophe},
    {SDL_SCANCODE_GRAVE, vk::Grave},
    {SDL_SCANCODE_COMMA, vk::Comma},
    {SDL_SCANCODE_PERIOD, vk::Period},
    {SDL_SCANCODE_SLASH, vk::Slash},
    {SDL_SCANCODE_NONUSBACKSLASH, vk::ExtraBackslash},
    {SDL_SCANCODE_CAPSLOCK, vk::CapsLock},
    {SDL_SCANCODE_F1, vk::F1},
    {SDL_SCANCODE_F2, vk::F2},
    {SDL_SCANCODE_F3, vk::F3},
    {SDL_SCANCODE_F4, vk::F4},
    {SDL_SCANCODE_F5, vk::F5},
    {SDL_SCANCODE_F6, vk::F6},
    {SDL_SCANCODE_F7, vk::F7},
    {SDL_SCANCODE_F8, vk::F8},
    {SDL_SCANCODE_F9, vk::F9},
    {SDL_SCANCODE_F10, vk::F10},
    {SDL_SCANCODE_F11, vk::F11},
    {SDL_SCANCODE_F12, vk::F12},
    {SDL_SCANCODE_PRINTSCREEN, vk::PrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, vk::ScrollLock},
    {SDL_SCANCODE_PAUSE, vk::Pause},
    {SDL_SCANCODE_INSERT, vk::Insert},
    {SDL_SCANCODE_HOME, vk::Home},
    {SDL_SCANCODE_PAGEUP, vk::PageUp},
    {SDL_SCANCODE_DELETE, vk::Delete},
    {SDL_SCANCODE_END, vk::End},
    {SDL_SCANCODE_PAGEDOWN, vk::PageDown},
    {SDL_SCANCODE_RIGHT, vk::Right},
    {SDL_SCANCODE_LEFT, vk::Left},
    {SDL_SCANCODE_DOWN, vk::Down},
    {SDL_SCANCODE_UP, vk::Up},
    {SDL_SCANCODE_NUMLOCKCLEAR, vk::NumLock},
    {SDL_SCANCODE_KP_DIVIDE, vk::Divide},
    {SDL_SCANCODE_KP_MULTIPLY, vk::Multiply},
    {SDL_SCANCODE_KP_MINUS, vk::Subtract},
    {SDL_SCANCODE_KP_PLUS, vk::Add},
    {SDL_SCANCODE_KP_ENTER, vk::Return},
    {SDL_SCANCODE_KP_1, vk::Numpad1},
    {SDL_SCANCODE_KP_2, vk::Numpad2},
    {SDL_SCANCODE_KP_3, vk::Numpad3},
    {SDL_SCANCODE_KP_4, vk::Numpad4},
    {SDL_SCANCODE_KP_5, vk::Numpad5},
    {SDL_SCANCODE_KP_6, vk::Numpad6},
    {SDL_SCANCODE_KP_7, vk::Numpad7},
    {SDL_SCANCODE_KP_8, vk::Numpad8},
    {SDL_SCANCODE_KP_9, vk::Numpad9},
    {SDL_SCANCODE_KP_0, vk::Numpad0},
    {SDL_SCANCODE_KP_PERIOD, vk::Decimal},
    {SDL_SCANCODE_APPLICATION, vk::Applications},
    {SDL_SCANCODE_LSHIFT, vk::Shift},
    {SDL_SCANCODE_RSHIFT, vk::Shift},
    {SDL_SCANCODE_LCTRL, vk::Control},
    {SDL_SCANCODE_RCTRL, vk::Control},
    {SDL_SCANCODE_LALT, vk::Alt},
    {SDL_SCANCODE_RALT, vk::Alt},
    {SDL_SCANCODE_LGUI, vk::LeftWindows},
    {SDL_SCANCODE_RGUI, vk::RightWindows},
};

// Both directions of keyCodes, each array indexed by the value being looked up. virtualKey holds 0
// for a physical key that has no row. The codes index scancode directly, so a new row in keyCodes
// needs a code below 256, or the constructor would write past the array.
struct Tables {
    std::array<uint16_t, SDL_NUM_SCANCODES> virtualKey{};
    std::array<SDL_Scancode, 256> scancode{};
    Tables()
    {
        // The test in the loop takes this value as "no key yet", so the fill has to come before
        // it.
        scancode.fill(SDL_SCANCODE_UNKNOWN);
        for (const KeyCode& k : keyCodes) {
            virtualKey[k.physical] = k.virtualKey;
            // The order of the rows matters here: SDL_SCANCODE_RETURN comes before
            // SDL_SCANCODE_KP_ENTER, so vk::Return leads back to the main Enter key, while both
            // keys still give vk::Return in virtualKey.
            if (scancode[k.virtualKey] == SDL_SCANCODE_UNKNOWN)
                scancode[k.virtualKey] = k.physical;
        }
    }
};

// Built on the first call and constant from then on; a layout change doesn't touch it, since it
// holds no characters.
const Tables& tables()
{
    static const Tables t;
    return t;
}

// Cached label characters, indexed by virtual-key code rather than by scancode. The entries mean
// something only while valid is true; 0 stands for no label. No lock guards them, so filling and
// forgetting belong on one thread.
struct Labels {
    bool valid = false;
    std::array<uint8_t, 256> ch{};
};

Labels& labels()
{
    static Labels l;
    return l;
}

// Turns SDL's key value, a Unicode code point for character keys, into one Latin-1 byte. Return
// (0x0D), Delete (0x7F) and SDLK_UNKNOWN (0) all end as 0. For 0xE9, e acute, the result is 0xE9 -
// 0x20 = 0xC9, its capital.
uint8_t labelOf(SDL_Keycode key)
{
    if (key & SDLK_SCANCODE_MASK)
        return 0; // a key without a character (F-keys, arrows)
    if (key >= 'a' && key <= 'z')
        return static_cast<uint8_t>(key - 'a' + 'A');
    // Control characters, and the C1 range where Latin-1 and the program's
    // 8-bit text part ways, have no label.
    if (key < 0x20 || key == 0x7F || (key >= 0x80 && key < 0xA0) || key > 0xFF)
        return 0;
    // Accented lower-case letters of Latin-1 in upper case, like A-Z.
    if (key >= 0xE0 && key <= 0xFE && key != 0xF7)
        return static_cast<uint8_t>(key - 0x20);
    // Digits, punctuation and capitals arrive here unchanged. So do 0xF7, the division sign, which
    // is no letter, and 0xFF, whose capital lies outside Latin-1.
    return static_cast<uint8_t>(key);
}

} // namespace

// The result is 0 both for a scancode out of range and for a key without a row.
uint16_t sdldesk::virtualKeyOf(SDL_Scancode scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return tables().virtualKey[scancode];
}

// Not an exact inverse of virtualKeyOf: the right Shift key gives vk::Shift, which leads back to
// SDL_SCANCODE_LSHIFT.
SDL_Scancode sdldesk::scancodeOf(int32_t virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return SDL_SCANCODE_UNKNOWN;
    return tables().scancode[virtualKey];
}

// Goes from code to physical key to the layout's character. On AZERTY the code 'Q' leads to
// SDL_SCANCODE_Q, where the layout has 'a', so the label is 'A'.
uint8_t sdldesk::layoutCharacter(int32_t virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    Labels& l = labels();
    // The first request after a layout change fills all 256 entries at once; later ones only read
    // the array.
    if (!l.valid) {
        for (int vk = 0; vk < 256; ++vk) {
            SDL_Scancode sc = scancodeOf(vk);
            l.ch[vk] = sc == SDL_SCANCODE_UNKNOWN ? 0 : labelOf(SDL_GetKeyFromScancode(sc));
        }
        // Set even when SDL gave nothing: without the library each label is 0 and stays so until
        // forgetLayout.
        l.valid = true;
    }
    return l.ch[virtualKey];
}

void sdldesk::forgetLayout()
{
    // Clearing the flag is enough, because the next fill overwrites every entry before one is
    // returned.
    labels().valid = false;
}

uint8_t plat::keyLabelChar(int32_t virtualKey)
{
    return sdldesk::layoutCharacter(virtualKey);
}
