#include "platform/win32/UsKeyboard.h"

namespace {

struct ScanKey {
    uint8_t scanCode;
    uint8_t virtualKey;
};

// Set-1 scan codes of the typing area and the codes a US layout gives there,
// one keyboard row to a line.
// clang-format off
constexpr ScanKey usTypingArea[] = {
    {0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'}, {0x08, '7'},
    {0x09, '8'}, {0x0A, '9'}, {0x0B, '0'}, {0x0C, 189}, {0x0D, 187}, // - =
    {0x10, 'Q'}, {0x11, 'W'}, {0x12, 'E'}, {0x13, 'R'}, {0x14, 'T'}, {0x15, 'Y'}, {0x16, 'U'},
    {0x17, 'I'}, {0x18, 'O'}, {0x19, 'P'}, {0x1A, 219}, {0x1B, 221}, // [ ]
    {0x1E, 'A'}, {0x1F, 'S'}, {0x20, 'D'}, {0x21, 'F'}, {0x22, 'G'}, {0x23, 'H'}, {0x24, 'J'},
    {0x25, 'K'}, {0x26, 'L'}, {0x27, 186}, {0x28, 222}, {0x29, 192}, // ; ' `
    {0x2B, 220},                                                     // backslash
    {0x2C, 'Z'}, {0x2D, 'X'}, {0x2E, 'C'}, {0x2F, 'V'}, {0x30, 'B'}, {0x31, 'N'}, {0x32, 'M'},
    {0x33, 188}, {0x34, 190}, {0x35, 191}, // , . /
    {0x56, 226},                           // the extra key beside the left Shift
};
// clang-format on

} // namespace

int32_t win32::usVirtualKeyForScanCode(uint32_t scanCode)
{
    for (const ScanKey& k : usTypingArea)
        if (k.scanCode == scanCode)
            return k.virtualKey;
    return 0;
}

uint32_t win32::scanCodeForUsVirtualKey(int32_t virtualKey)
{
    for (const ScanKey& k : usTypingArea)
        if (k.virtualKey == virtualKey)
            return k.scanCode;
    return 0;
}

int32_t win32::keyMessageVirtualKey(uint32_t reportedKey, uint32_t lParam)
{
    bool extended = (lParam >> 24) & 1;
    int32_t us = extended ? 0 : usVirtualKeyForScanCode((lParam >> 16) & 0xFF);
    return us ? us : static_cast<int32_t>(reportedKey & 0xFF);
}
