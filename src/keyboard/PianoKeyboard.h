#pragma once
// The drawn piano keyboard of the main window: how many keys it has and where
// each lies in the keyboard picture, which keys are down, which key is under a
// mouse point, which computer key plays which piano key, and the painting of
// the keys.
//
// Keys are numbered from 0 at the left by semitone; key 0 is a C, so key i
// has the pitch class i mod 12. Painting is incremental: `drawn` records what
// `keyboardImage` shows, and a drawing pass repaints only the keys whose
// neighbourhood (the key, and the keys that overlap it or cast a shadow on it)
// changed since, copying just those regions to the target canvas.
#include "base/Llist.h"
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "platform/Types.h"

#include <cstdint>

class PianoKeyboard {
  public:
    static constexpr int32_t maxKeys = 88;
    static constexpr int32_t maxUpperRowShift = 36;

    bool pressed[maxKeys] = {};
    bool redrawn[maxKeys] = {}; // keys repainted by the last drawing pass
    int32_t keyCount = 0;       // 0 until build
    int32_t whiteKeyCount = 0;
    TRect keyRects[maxKeys] = {}; // Right and Bottom one past the key
    Limage whiteKeyImage;
    Limage blackKeyImage;
    Limage blackKeyDownImage;
    Limage keyShadowImage;    // cast by a black key on the white key to its right
    Limage keyShadowDimImage; // the same, lighter, for a pressed white key
    Limage keyboardImage;
    bool drawn[maxKeys]; // each key's state as last drawn
    TColor backgroundColour = 0;
    bool styleFlag = false; // only the plain style (false) exists
    Llist<int32_t> keyMap;  // key index for each virtual-key code, -1 for none
    int32_t upperRowShift = 0;

    PianoKeyboard();

    // Sizes, key pictures, key rectangles and the keyboard picture for
    // 12 * octaves + 1 keys (at most 88) at the given scale (20 gives white
    // keys 20 x 133). Key states survive a rebuild.
    void build(int32_t octaves, int32_t scale, TColor background, bool style);

    int32_t getKeyCount() const { return keyCount; }
    int32_t imageWidth() const { return keyboardImage.width; }
    int32_t imageHeight() const { return keyboardImage.height; }
    static bool isWhiteKey(int32_t key);
    bool isKeyDown(int32_t key) const;
    // (-1, -1, -1, -1) for a key that does not exist.
    TRect keyRect(int32_t key) const;
    void setKeyDown(int32_t key);
    void setKeyUp(int32_t key);
    // The key under (x, y) of the keyboard picture, or -1. Black keys lie on
    // top; every edge of a key rectangle counts as inside it.
    int32_t keyAt(int32_t x, int32_t y) const;

    // --- computer-key map ---
    void rebuildKeyMap();
    int32_t keyForVirtualKey(int32_t virtualKey) const;
    // The lowest virtual-key code that plays the key, or -1.
    int32_t virtualKeyForKey(int32_t key) const;
    // Moves the upper row of the map (0 to 36 semitones) and rebuilds it.
    void setUpperRowShift(int32_t shift);

    // Brings keyboardImage up to date and copies the repainted keys to
    // target (when given) with the picture's top-left corner at (x, y).
    // forceAll repaints and copies every key.
    void draw(Canvas* target, bool forceAll, int32_t x, int32_t y);

  private:
    void makeWhiteKeyImage();
    void makeBlackKeyImage(Limage& image, float a, float b, float c);
    void makeShadowImages();
    void layOutKeys();
    void makeKeyboardBase();
    void drawWhiteKey(int32_t key);
    void drawBlackKey(int32_t key);
    bool neighbourhoodChanged(int32_t from, int32_t to) const;
    bool exists(int32_t key) const { return key >= 0 && key < keyCount; }

    // Sizes from build: white key, black key.
    int32_t whiteWidth = 0;
    int32_t whiteHeight = 0;
    int32_t blackWidth = 0;
    int32_t blackHeight = 0;
};
