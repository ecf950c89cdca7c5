// Sections:
//   tables          colours, black-key offsets, the computer-key rows
//   picture helpers inclusive fills, column gradients, colour multiply
//   model           construction, build, key states, hit test
//   key map         rebuildKeyMap and its lookups
//   key pictures    white key, black key, shadow, keyboard base
//   drawing         the drawing pass and the painting of one key
#include "keyboard/PianoKeyboard.h"

#include "gfx/BlendTables.h"
#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/Geometry.h"
#include "platform/Keys.h"

#include <algorithm>

// ================================================================ tables

namespace {

constexpr TColor whiteKeyFace = 0xF4F4F4;
constexpr TColor whiteKeyLeftColumn = 0xFFFFFF;
constexpr TColor whiteKeyRightColumn = 0xE7E7E7;
constexpr TColor felt = 0x180880; // #800818
constexpr TColor gapColour = 0x000000;
constexpr TColor shadowColour = 0x858585;
constexpr TColor shadowSoftColour = 0xC2C2C2;
constexpr TColor pressedWhiteTint = 0xF7F7F7; // a pressed white key is 247/255 as bright

constexpr bool whitePitchClass[12] = {true, false, true, false, true, true, false, true, false, true, false, true};

// Where a black key sits against the even spacing of its octave.
constexpr int32_t blackKeyOffset[12] = {0, -1, 0, 1, 0, 0, -2, 0, 0, 0, 2, 0};

namespace vk = plat::vk;

struct MappedKey {
    int32_t virtualKey;
    int32_t key;
};

// From Shift to the arrow keys: G to F, fixed.
constexpr MappedKey lowerRow[] = {
    {vk::Shift, 7},
    {'A', 8},
    {'Z', 9},
    {'S', 10},
    {'X', 11},
    {'C', 12},
    {'F', 13},
    {'V', 14},
    {'G', 15},
    {'B', 16},
    {'N', 17},
    {'J', 18},
    {'M', 19},
    {'K', 20},
    {vk::Comma, 21},
    {'L', 22},
    {vk::Period, 23},
    {vk::Slash, 24},
    {vk::Apostrophe, 25},
    {vk::Left, 26},
    {vk::Up, 27},
    {vk::Down, 28},
    {vk::Right, 29},
};

// From 1 to the right bracket: F sharp upward, moved by upperRowShift. The
// digits 4 and 7 stay unmapped: they would fall between E-F and B-C.
constexpr MappedKey upperRow[] = {
    {'1', 30},
    {'Q', 31},
    {'2', 32},
    {'W', 33},
    {'3', 34},
    {'E', 35},
    {'R', 36},
    {'5', 37},
    {'T', 38},
    {'6', 39},
    {'Y', 40},
    {'U', 41},
    {'8', 42},
    {'I', 43},
    {'9', 44},
    {'O', 45},
    {'0', 46},
    {'P', 47},
    {vk::LeftBracket, 48},
    {vk::Equals, 49},
    {vk::RightBracket, 50},
};

constexpr int32_t virtualKeyCount = 256;

int32_t pitchClass(int32_t key)
{
    return key % 12;
}

// ================================================================ picture helpers

// Fills columns left..right by rows top..bottom, all inclusive.
void fillArea(Limage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor colour)
{
    Canvas& canvas = image.canvas();
    canvas.setBrushColour(colour);
    canvas.fillRect({left, top, right + 1, bottom + 1});
}

void setPixel(Limage& image, int32_t x, int32_t y, TColor colour)
{
    image.canvas().setPixel(x, y, colour);
}

// One column, `from` at row top and `to` at row bottom; rows outside the
// picture are cut off but still count as steps of the gradient.
void columnGradient(Limage& image, int32_t column, int32_t top, int32_t bottom, TColor from, TColor to)
{
    gradientFill(image.canvas(), column, top, column, bottom, from, to, 0);
}

// The colour a multiply blend by `by` makes of `colour`, as the tinted copies do.
TColor multiplyColour(TColor colour, TColor by)
{
    int32_t r, g, b, tr, tg, tb;
    splitColour(colour, r, g, b);
    splitColour(by, tr, tg, tb);
    return packColour(MultiplyTable[tr & 0xFF][r & 0xFF], MultiplyTable[tg & 0xFF][g & 0xFF],
                      MultiplyTable[tb & 0xFF][b & 0xFF]);
}

} // namespace

// ================================================================ model

PianoKeyboard::PianoKeyboard()
{
    std::fill(std::begin(drawn), std::end(drawn), true); // so the first pass paints every key
    keyMap.fallback = -1;
    rebuildKeyMap();
}

void PianoKeyboard::build(int32_t octaves, int32_t scale, TColor background, bool style)
{
    // Far beyond these no picture can be made; the limits keep the
    // arithmetic below within 32 bits.
    octaves = std::clamp(octaves, -1000, 1000);
    scale = std::clamp(scale, -1000, 1000);
    backgroundColour = background;
    styleFlag = style;

    keyCount = std::clamp(12 * octaves + 1, 1, maxKeys);
    whiteKeyCount = 7 * octaves + 1;

    const double k = 0.043478260869565216 * scale; // scale / 23
    whiteWidth = static_cast<int32_t>(24 * k + 0.001);
    whiteHeight = static_cast<int32_t>(153 * k + 0.001);
    blackWidth = static_cast<int32_t>(15 * k + 0.001);
    if (blackWidth % 2 == 0)
        --blackWidth; // odd, so a black key has a middle column
    blackHeight = static_cast<int32_t>(102 * k + 0.001);

    makeWhiteKeyImage();
    makeBlackKeyImage(blackKeyImage, 1.0f, 1.0f, 1.0f);
    makeBlackKeyImage(blackKeyDownImage, 0.8f, 0.75f, 0.45f);
    makeShadowImages();
    layOutKeys();
    makeKeyboardBase();
}

void PianoKeyboard::layOutKeys()
{
    const int32_t pitch = whiteWidth + 1; // white keys stand one pixel apart
    int32_t whiteX = 1;
    int32_t blackBase = pitch - blackWidth / 2;
    for (int32_t i = 0; i < keyCount; ++i) {
        const int32_t pc = pitchClass(i);
        if (whitePitchClass[pc]) {
            keyRects[i] = {whiteX, 0, whiteX + whiteWidth, whiteHeight};
            whiteX += pitch;
        } else {
            const int32_t left = blackBase + blackKeyOffset[pc];
            keyRects[i] = {left, 0, left + blackWidth, blackHeight};
            // E-F and B-C have no black key between them.
            blackBase += (pc == 3 || pc == 10) ? 2 * pitch : pitch;
        }
    }
}

bool PianoKeyboard::isWhiteKey(int32_t key)
{
    return key >= 0 && whitePitchClass[pitchClass(key)];
}

bool PianoKeyboard::isKeyDown(int32_t key) const
{
    return exists(key) && pressed[key];
}

TRect PianoKeyboard::keyRect(int32_t key) const
{
    return exists(key) ? keyRects[key] : TRect{-1, -1, -1, -1};
}

void PianoKeyboard::setKeyDown(int32_t key)
{
    if (keyboardImage.isValid() && exists(key))
        pressed[key] = true;
}

void PianoKeyboard::setKeyUp(int32_t key)
{
    if (keyboardImage.isValid() && exists(key))
        pressed[key] = false;
}

int32_t PianoKeyboard::keyAt(int32_t x, int32_t y) const
{
    if (!keyboardImage.isValid())
        return -1;
    for (int32_t i = 0; i < keyCount; ++i)
        if (!isWhiteKey(i) && pointInRect(x, y, keyRects[i]))
            return i;
    for (int32_t i = 0; i < keyCount; ++i)
        if (isWhiteKey(i) && pointInRect(x, y, keyRects[i]))
            return i;
    return -1;
}

// ================================================================ key map

void PianoKeyboard::rebuildKeyMap()
{
    keyMap.resize(0);
    const int32_t step = keyMap.growthStep;
    keyMap.growthStep = virtualKeyCount; // one allocation for the whole map
    for (int32_t i = 0; i < virtualKeyCount; ++i)
        keyMap.append(-1);
    keyMap.growthStep = step;
    for (const MappedKey& m : lowerRow)
        keyMap.at(m.virtualKey) = m.key;
    for (const MappedKey& m : upperRow)
        keyMap.at(m.virtualKey) = m.key + upperRowShift;
}

int32_t PianoKeyboard::keyForVirtualKey(int32_t virtualKey) const
{
    if (virtualKey < 0 || virtualKey >= virtualKeyCount)
        return -1;
    return keyMap.at(virtualKey);
}

int32_t PianoKeyboard::virtualKeyForKey(int32_t key) const
{
    if (key < 0)
        return -1; // -1 marks the unmapped codes, it is no key
    for (int32_t code = 0; code <= keyMap.top; ++code)
        if (keyMap.at(code) == key)
            return code;
    return -1;
}

void PianoKeyboard::setUpperRowShift(int32_t shift)
{
    upperRowShift = std::clamp(shift, 0, maxUpperRowShift);
    rebuildKeyMap();
}

// ================================================================ key pictures

void PianoKeyboard::makeWhiteKeyImage()
{
    Limage& image = whiteKeyImage;
    if (!image.create(whiteWidth, whiteHeight)) {
        image.release();
        return;
    }
    const int32_t w = whiteWidth, h = whiteHeight;
    image.fill(whiteKeyFace);
    fillArea(image, 0, 0, 0, h - 1, whiteKeyLeftColumn);
    fillArea(image, w - 1, 0, w - 1, h - 1, whiteKeyRightColumn);
    // Rounded bottom corners.
    setPixel(image, 0, h - 1, backgroundColour);
    setPixel(image, w - 1, h - 1, backgroundColour);
}

// a darkens the body, b the tip, c the lit side columns; all 1 for a key that
// is up.
void PianoKeyboard::makeBlackKeyImage(Limage& image, float a, float b, float c)
{
    if (!image.create(blackWidth, blackHeight)) {
        image.release();
        return;
    }
    const int32_t w = blackWidth, h = blackHeight;
    const int32_t u = static_cast<int32_t>(0.9 * h); // where the top face meets the tip

    image.fill(scaleColour(0x404040, a));
    fillArea(image, 0, u, w - 1, h - 1, scaleColour(0x2C2C2C, b));
    columnGradient(image, 1, 0, u, scaleColour(0x505050, c), scaleColour(0x909090, c));
    columnGradient(image, 1, u, h, scaleColour(0x909090, c), scaleColour(0x181818, c));
    columnGradient(image, w - 2, 0, u, scaleColour(0x303030, c), scaleColour(0x585858, c));
    columnGradient(image, w - 2, u, h, scaleColour(0x585858, c), scaleColour(0x181818, c));

    const TColor d = scaleColour(0x202020, a);
    const TColor e = scaleColour(0x343434, a);
    const TColor f = scaleColour(0x262626, a);
    fillArea(image, 2, u, w - 3, u, d);
    fillArea(image, w - 3, 0, w - 3, u - 1, d);
    fillArea(image, 2, 0, 2, u - 1, scaleColour(d, 1.4f));
    // The corners where the sides meet the tip's edge.
    for (const TPoint& p : {TPoint{2, u - 1}, TPoint{2, u + 1}, TPoint{w - 3, u - 1}, TPoint{w - 3, u + 1}})
        setPixel(image, p.X, p.Y, d);
    for (const TPoint& p : {TPoint{3, u - 1}, TPoint{w - 4, u - 1}})
        setPixel(image, p.X, p.Y, e);
    for (const TPoint& p : {TPoint{3, u + 1}, TPoint{2, u + 2}, TPoint{w - 3, u + 2}, TPoint{w - 4, u + 1}})
        setPixel(image, p.X, p.Y, f);

    // The tip darkens toward its end: a strip of greys multiplied in. Its
    // gradient ends one row past the strip, so the strip never reaches #B0B0B0.
    const int32_t r = static_cast<int32_t>(0.97 * h);
    Limage tip;
    if (tip.create(w, h - r)) {
        gradientFill(tip.canvas(), 0, 0, w - 1, h - r, 0xFFFFFF, 0xB0B0B0, 0);
        blitBlend(tip, image, 0, r, MultiplyTable);
    }

    fillArea(image, 0, 0, 0, h - 1, gapColour);
    fillArea(image, w - 1, 0, w - 1, h - 1, gapColour);
}

void PianoKeyboard::makeShadowImages()
{
    Limage& image = keyShadowImage;
    const int32_t h = blackHeight;
    if (!image.create(4, h)) {
        image.release();
        keyShadowDimImage.release();
        return;
    }
    const TColor v = shadowColour, m = shadowSoftColour;
    image.fill(0xFFFFFF); // white leaves a multiplied picture as it is
    fillArea(image, 0, 0, 2, h - 8, v);
    columnGradient(image, 3, 0, h - 8, 0xFFFFFF, v);
    columnGradient(image, 2, 0, (h - 8) / 4, 0xA3A3A3, v);
    fillArea(image, 0, h - 8, 1, h - 4, v);
    fillArea(image, 0, h - 3, 1, h - 3, m);
    // A slanted lower end, softened by a lighter pixel on each step.
    for (int32_t j = 0; j < 3; ++j) {
        fillArea(image, j + 1, h - 7, j + 1, h - j - 4, v);
        setPixel(image, j + 2, h - j - 4, m);
    }

    // Inverted, multiplied by #E5E5E5 and inverted again: white stays white
    // and every shade comes nearer to it.
    keyShadowDimImage.assign(image);
    keyShadowDimImage.invert().tint(0xE5E5E5).invert();
}

void PianoKeyboard::makeKeyboardBase()
{
    const int32_t w = whiteKeyCount * (whiteWidth + 1) + 1, h = whiteHeight + 2;
    if (!keyboardImage.create(w, h)) {
        keyboardImage.release();
        return;
    }
    fillArea(keyboardImage, 0, 0, w - 1, whiteHeight - 2, gapColour);
    fillArea(keyboardImage, 0, 0, w - 1, 2, felt);
}

// ================================================================ drawing

bool PianoKeyboard::neighbourhoodChanged(int32_t from, int32_t to) const
{
    for (int32_t k = std::max(from, 0); k <= std::min(to, keyCount - 1); ++k)
        if (pressed[k] != drawn[k])
            return true;
    return false;
}

void PianoKeyboard::draw(Canvas* target, bool forceAll, int32_t x, int32_t y)
{
    if (!keyboardImage.isValid())
        return;
    const int32_t width = keyboardImage.width;
    if (forceAll)
        for (int32_t i = 0; i < keyCount; ++i)
            drawn[i] = !pressed[i];

    // The three rows below the keys: a pressed white key reaches into them.
    fillArea(keyboardImage, 0, whiteHeight - 1, width - 1, whiteHeight + 1, backgroundColour);
    std::fill(std::begin(redrawn), std::end(redrawn), false);

    // A white key carries the shadow of the black key on its left and the
    // edge that shows a pressed neighbour two keys away.
    for (int32_t i = 0; i < keyCount; ++i)
        if (isWhiteKey(i) && neighbourhoodChanged(i - 2, i)) {
            drawWhiteKey(i);
            redrawn[i] = true;
        }
    // Black keys lie over the white keys on both sides, so they come last.
    for (int32_t i = 0; i < keyCount; ++i)
        if (!isWhiteKey(i) && neighbourhoodChanged(i - 3, i + 1)) {
            drawBlackKey(i);
            redrawn[i] = true;
        }

    fillArea(keyboardImage, 0, 0, width - 1, 0, scaleColour(felt, 0.7f));
    fillArea(keyboardImage, 0, 1, width - 1, 1, felt);
    std::copy(std::begin(pressed), std::end(pressed), std::begin(drawn));

    if (target == nullptr)
        return;
    for (int32_t i = 0; i < keyCount; ++i) {
        if (!redrawn[i])
            continue;
        // Inclusive: the key with the gap column on its right, and for a
        // white key the gap on its left and the rows a pressed key sinks to.
        TRect region = keyRects[i];
        if (isWhiteKey(i)) {
            region.Left -= 1;
            region.Bottom = keyboardImage.height - 1;
        }
        copyToCanvas(keyboardImage, *target, region, x, y);
    }
}

void PianoKeyboard::drawWhiteKey(int32_t i)
{
    Limage& kb = keyboardImage;
    const int32_t x = keyRects[i].Left, y = keyRects[i].Top;
    const int32_t w = whiteWidth, h = whiteHeight;
    const int32_t pc = pitchClass(i);
    const bool p = pressed[i];

    if (p)
        blitTinted(whiteKeyImage, kb, x, y + 2, -1, pressedWhiteTint, MultiplyTable);
    else
        blitKeyed(whiteKeyImage, kb, x, y, -1);
    const TColor keyColour = p ? multiplyColour(whiteKeyFace, pressedWhiteTint) : whiteKeyFace;
    const TColor edge = scaleColour(keyColour, 0.525f);

    // The shadow of an up black key on the left.
    if (i >= 1 && pc != 0 && pc != 5 && !pressed[i - 1]) {
        const TRect& black = keyRects[i - 1];
        int32_t sx = black.Right - 2, sy = black.Bottom - blackHeight + 3;
        if (p) {
            sx += 2;
            sy += 2;
        }
        blitBlend(p ? keyShadowDimImage : keyShadowImage, kb, sx, sy, MultiplyTable);
        if (!p) {
            setPixel(kb, sx + 2, 3, keyColour);
        } else {
            const TColor c1 = mixColours(edge, 0xFFFFFF, 0.1f);
            const TColor c2 = mixColours(c1, keyColour, 0.5f);
            setPixel(kb, sx, 4, c1);
            setPixel(kb, sx, 3, c2);
            setPixel(kb, sx + 1, 4, c2);
            setPixel(kb, sx + 2, 5, c2);
        }
    }

    if (p) {
        // A dark edge shows the step down from an up neighbour; next to a
        // pressed white key both lie at the same depth and there is none.
        const bool leftDown =
            (i >= 1 && isWhiteKey(i - 1) && pressed[i - 1]) || (i >= 2 && isWhiteKey(i - 2) && pressed[i - 2]);
        if (!leftDown) {
            const int32_t lx = i == 0 ? 1 : x;
            Canvas& canvas = kb.canvas();
            canvas.setPenColour(edge);
            canvas.moveTo(lx, y);
            canvas.lineTo(lx, h);
            columnGradient(kb, lx + 1, y, h + 3, keyColour, edge);
            if (i >= 1 && !isWhiteKey(i - 1))
                setPixel(kb, lx + 1, keyRects[i - 1].Bottom + 4, keyColour);
        }

        // The sunken key shows two more rows under the black keys beside it.
        const int32_t yb = y + blackHeight + 2;
        const bool blackOnLeft = pc == 2 || pc == 4 || pc == 7 || pc == 9 || pc == 11;
        const bool blackOnRight = pc == 0 || pc == 2 || pc == 5 || pc == 7 || pc == 9;
        if (blackOnLeft && i >= 1)
            fillArea(kb, x, yb, keyRects[i - 1].Right - 1, yb + 1, gapColour);
        if (blackOnRight && exists(i + 1))
            fillArea(kb, keyRects[i + 1].Left, yb, x + w, yb + 1, gapColour);
    }

    fillArea(kb, x, y + 2, x + w - 1, y + 2, felt);
}

void PianoKeyboard::drawBlackKey(int32_t i)
{
    Limage& kb = keyboardImage;
    const int32_t x = keyRects[i].Left, y = keyRects[i].Top;
    const int32_t w = blackWidth, h = blackHeight;
    const bool p = pressed[i];

    fillArea(kb, x, y + 2, x + w - 1, y + 2, felt);
    // A pressed key sinks 4 rows; what would hang below the key's place is cut.
    kb.setClip(0, 0, kb.width - 1, y + h);
    if (p)
        blitKeyed(blackKeyDownImage, kb, x, y + 4, -1);
    else
        blitKeyed(blackKeyImage, kb, x, y, -1);
    kb.resetClip();
    setPixel(kb, x, y + 2, felt);
    setPixel(kb, x + w - 1, y + 2, felt);
    if (p)
        fillArea(kb, x, y + 3, x + w - 1, y + 3, gapColour);
    fillArea(kb, x, y + h, x + w - 1, y + h + 1, gapColour);
}
