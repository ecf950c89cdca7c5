// The main window's icon: the same small keyboard as the desktop entry's
// icon, drawn here so the program needs no picture file to show it.
#include "SdlDesktop.h"

namespace {

constexpr int iconSize = 32;

struct Box {
    int left, top, right, bottom; // right and bottom excluded
};

// Five white keys and three black ones on a rounded dark plate.
constexpr Box whiteKeys[] = {{4, 8, 8, 27}, {9, 8, 13, 27}, {14, 8, 18, 27}, {19, 8, 23, 27}, {24, 8, 28, 27}};
constexpr Box blackKeys[] = {{7, 8, 10, 19}, {12, 8, 15, 19}, {22, 8, 25, 19}};
constexpr Uint32 plateColour = 0xFF3A4656; // ARGB
constexpr Uint32 whiteColour = 0xFFF4F4F4;
constexpr Uint32 blackColour = 0xFF16181C;
constexpr Uint32 accentColour = 0xFF9595D8;

void fill(SDL_Surface* s, const Box& b, Uint32 argb)
{
    SDL_Rect r{b.left, b.top, b.right - b.left, b.bottom - b.top};
    SDL_FillRect(s, &r, argb);
}

} // namespace

SDL_Surface* sdldesk::createWindowIcon()
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, iconSize, iconSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
        return nullptr;
    SDL_FillRect(s, nullptr, 0);
    fill(s, {2, 3, 30, 29}, plateColour);
    fill(s, {1, 4, 31, 28}, plateColour);
    fill(s, {4, 5, 28, 7}, accentColour);
    for (const Box& b : whiteKeys)
        fill(s, b, whiteColour);
    for (const Box& b : blackKeys)
        fill(s, b, blackColour);
    return s;
}
