/*
 * Maps keys by their place on the keyboard rather than by the current layout, with one table
 * searched in both directions. Key messages go through the scan code lookup first and fall back on
 * the code Windows reported.
 */
#include "platform/win32/UsKeyboard.h"

#include "platform/Keys.h"

namespace {

namespace vk = plat::vk;

using ScanKey = plat::PhysicalKey<uint8_t>;

// Set-1 scan codes of the typing area and the codes a US layout gives there,
// one keyboard row to a line.
// clang-format off
constexpr ScanKey usTypingArea[] = {
    {0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'}, {0x08, '7'},
    {0x09, '8'}, {0x0A, '9'}, {0x0B, '0'}, {0x0C, vk::Minus}, {0x0D, vk::Equals},
    {0x10, 'Q'}, {0x11, 'W'}, {0x12, 'E'}, {0x13, 'R'}, {0x14, 'T'}, {0x15, 'Y'}, {0x16, 'U'},
    {0x17, 'I'}, {0x18, 'O'}, {0x19, 'P'}, {0x1A, vk::LeftBracket}, {0x1B, vk::RightBracket},
    {0x1E, 'A'}, {0x1F, 'S'}, {0x20, 'D'}, {0x21, 'F'}, {0x22, 'G'}, {0x23, 'H'}, {0x24, 'J'},
    {0x25, 'K'}, {0x26, 'L'}, {0x27, vk::Semicolon}, {0x28, vk::Apostrophe}, {0x29, vk::Grave},
    {0x2B, vk::Backslash},
    {0x2C, 'Z'}, {0x2D, 'X'}, {0x2E, 'C'}, {0x2F, 'V'}, {0x30, 'B'}, {0x31, 'N'}, {0x32, 'M'},
    {0x33, vk::Comma}, {0x34, vk::Period}, {0x35, vk::Slash},
    {0x56, vk::ExtraBackslash},
};
// clang-format on

} // namespace

int32_t win32::usVirtualKeyForScanCode(uint32_t scanCode)
{
    // The full 32-bit value is compared, so a code with bits above the low byte, such as 0x135,
    // matches no entry.
    for (const ScanKey& k : usTypingArea)
        if (k.physical == scanCode)
            return k.virtualKey;
    return 0;
}

uint32_t win32::scanCodeForUsVirtualKey(int32_t virtualKey)
{
    for (const ScanKey& k : usTypingArea)
        if (k.virtualKey == virtualKey)
            return k.physical;
    // No table entry has scan code 0, so 0 can only mean not found.
    return 0;
}

int32_t win32::keyMessageVirtualKey(uint32_t reportedKey, uint32_t lParam)
{
    // Bit 24 marks an extended key, bits 16 to 23 hold the scan code. The numeric pad's slash
    // shares 0x35 with the main one and differs only in that bit; without the test it would become
    // vk::Slash. On a French layout the key at 0x10 reports 'A' and comes out as 'Q'.
    bool extended = (lParam >> 24) & 1;
    int32_t us = extended ? 0 : usVirtualKeyForScanCode((lParam >> 16) & 0xFF);
    return us ? us : static_cast<int32_t>(reportedKey & 0xFF);
}
