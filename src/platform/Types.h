#pragma once
// The plain value types every layer shares. They carry the field names the
// rest of the program was written against (Left/Top/Right/Bottom, X/Y).
#include <cstdint>
#include <string>

// All text of the program is 8-bit bytes.
using AnsiString = std::string;

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

// 0x00BBGGRR, red in the low byte. Signed so that -1 can mean "no colour".
using TColor = int32_t;

inline bool operator==(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
inline bool operator==(const TPoint& a, const TPoint& b)
{
    return a.X == b.X && a.Y == b.Y;
}
