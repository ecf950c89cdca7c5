// The table of physical keys and their virtual-key codes, and the labels the
// current keyboard layout gives them.
#include "KeyMap.h"

#include "platform/Keys.h"

#include <array>

namespace {

struct KeyCode {
    SDL_Scancode scancode;
    uint16_t virtualKey;
};

// What a US layout gives at each physical key, as Windows numbers it. Where
// two keys give one code (both Shift keys, both Enter keys) the first one
// listed carries the label.
constexpr KeyCode keyCodes[] = {
    {SDL_SCANCODE_A, 'A'},          {SDL_SCANCODE_B, 'B'},           {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_D, 'D'},          {SDL_SCANCODE_E, 'E'},           {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},          {SDL_SCANCODE_H, 'H'},           {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_J, 'J'},          {SDL_SCANCODE_K, 'K'},           {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'},          {SDL_SCANCODE_N, 'N'},           {SDL_SCANCODE_O, 'O'},
    {SDL_SCANCODE_P, 'P'},          {SDL_SCANCODE_Q, 'Q'},           {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'},          {SDL_SCANCODE_T, 'T'},           {SDL_SCANCODE_U, 'U'},
    {SDL_SCANCODE_V, 'V'},          {SDL_SCANCODE_W, 'W'},           {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'},          {SDL_SCANCODE_Z, 'Z'},           {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},          {SDL_SCANCODE_3, '3'},           {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},          {SDL_SCANCODE_6, '6'},           {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},          {SDL_SCANCODE_9, '9'},           {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, 13},      {SDL_SCANCODE_ESCAPE, 27},       {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},          {SDL_SCANCODE_SPACE, 32},        {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, 187},     {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_BACKSLASH, 220},  {SDL_SCANCODE_NONUSHASH, 220},   {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_GRAVE, 192},       {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_PERIOD, 190},     {SDL_SCANCODE_SLASH, 191},       {SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_CAPSLOCK, 20},    {SDL_SCANCODE_F1, 112},          {SDL_SCANCODE_F2, 113},
    {SDL_SCANCODE_F3, 114},         {SDL_SCANCODE_F4, 115},          {SDL_SCANCODE_F5, 116},
    {SDL_SCANCODE_F6, 117},         {SDL_SCANCODE_F7, 118},          {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120},         {SDL_SCANCODE_F10, 121},         {SDL_SCANCODE_F11, 122},
    {SDL_SCANCODE_F12, 123},        {SDL_SCANCODE_PRINTSCREEN, 44},  {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_PAUSE, 19},       {SDL_SCANCODE_INSERT, 45},       {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_PAGEUP, 33},      {SDL_SCANCODE_DELETE, 46},       {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_PAGEDOWN, 34},    {SDL_SCANCODE_RIGHT, 39},        {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_DOWN, 40},        {SDL_SCANCODE_UP, 38},           {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_KP_DIVIDE, 111},  {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PLUS, 107},    {SDL_SCANCODE_KP_ENTER, 13},     {SDL_SCANCODE_KP_1, 97},
    {SDL_SCANCODE_KP_2, 98},        {SDL_SCANCODE_KP_3, 99},         {SDL_SCANCODE_KP_4, 100},
    {SDL_SCANCODE_KP_5, 101},       {SDL_SCANCODE_KP_6, 102},        {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104},       {SDL_SCANCODE_KP_9, 105},        {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_PERIOD, 110},  {SDL_SCANCODE_APPLICATION, 93},  {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RSHIFT, 16},      {SDL_SCANCODE_LCTRL, 17},        {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18},        {SDL_SCANCODE_RALT, 18},         {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
};

struct Tables {
    std::array<uint16_t, SDL_NUM_SCANCODES> virtualKey{};
    std::array<SDL_Scancode, 256> scancode{};
    Tables()
    {
        scancode.fill(SDL_SCANCODE_UNKNOWN);
        for (const KeyCode& k : keyCodes) {
            virtualKey[k.scancode] = k.virtualKey;
            if (scancode[k.virtualKey] == SDL_SCANCODE_UNKNOWN)
                scancode[k.virtualKey] = k.scancode;
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

struct Labels {
    bool valid = false;
    std::array<uint8_t, 256> ch{};
};

Labels& labels()
{
    static Labels l;
    return l;
}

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
    return static_cast<uint8_t>(key);
}

} // namespace

uint16_t sdldesk::virtualKeyOf(SDL_Scancode scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return tables().virtualKey[scancode];
}

SDL_Scancode sdldesk::scancodeOf(int32_t virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return SDL_SCANCODE_UNKNOWN;
    return tables().scancode[virtualKey];
}

uint8_t sdldesk::layoutCharacter(int32_t virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    Labels& l = labels();
    if (!l.valid) {
        for (int vk = 0; vk < 256; ++vk) {
            SDL_Scancode sc = scancodeOf(vk);
            l.ch[vk] = sc == SDL_SCANCODE_UNKNOWN ? 0 : labelOf(SDL_GetKeyFromScancode(sc));
        }
        l.valid = true;
    }
    return l.ch[virtualKey];
}

void sdldesk::forgetLayout()
{
    labels().valid = false;
}

uint8_t plat::keyLabelChar(int32_t virtualKey)
{
    return sdldesk::layoutCharacter(virtualKey);
}
