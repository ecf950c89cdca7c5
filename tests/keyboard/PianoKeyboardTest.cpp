// The keyboard's model: sizes, key rectangles, key states, the hit test and
// the computer-key map.
#include "keyboard/PianoKeyboard.h"

#include <gtest/gtest.h>

namespace {

PianoKeyboard builtKeyboard(int32_t octaves = 6, int32_t scale = 20)
{
    PianoKeyboard kb;
    kb.build(octaves, scale, 0x303030, false);
    return kb;
}

TEST(PianoKeyboardGeometry, KeySizesAndPictureFollowTheScale)
{
    struct Case {
        int32_t scale, whiteW, whiteH, blackW, blackH, pictureW, pictureH;
    };
    // Six octaves: 43 white keys, each one pixel apart.
    for (const Case& c : {Case{20, 20, 133, 13, 88, 904, 135}, Case{17, 17, 113, 11, 75, 775, 115}}) {
        SCOPED_TRACE(c.scale);
        PianoKeyboard kb;
        kb.build(6, c.scale, 0, false);
        EXPECT_EQ(kb.getKeyCount(), 73);
        const TRect white = kb.keyRect(0), black = kb.keyRect(1);
        EXPECT_EQ(white.Right - white.Left, c.whiteW);
        EXPECT_EQ(white.Bottom - white.Top, c.whiteH);
        EXPECT_EQ(black.Right - black.Left, c.blackW);
        EXPECT_EQ(black.Bottom - black.Top, c.blackH);
        EXPECT_EQ(kb.imageWidth(), c.pictureW);
        EXPECT_EQ(kb.imageHeight(), c.pictureH);
        // The last key's right edge is the picture's last column.
        EXPECT_EQ(kb.keyRect(72).Right, c.pictureW - 1);
    }
}

TEST(PianoKeyboardGeometry, KeysLieAtTheirPlacesInTheOctave)
{
    PianoKeyboard kb = builtKeyboard();
    struct Case {
        int32_t key, left;
    };
    for (const Case& c :
         {Case{0, 1}, Case{2, 22}, Case{4, 43}, Case{5, 64}, Case{11, 127}, Case{12, 148}, Case{1, 14}, Case{3, 37},
          Case{6, 76}, Case{8, 99}, Case{10, 122}, Case{13, 14 + 147}, Case{22, 122 + 147}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(kb.keyRect(c.key).Left, c.left);
        EXPECT_EQ(kb.keyRect(c.key).Top, 0);
    }
}

TEST(PianoKeyboardGeometry, KeyCountIsClampedAndBadSizesLeaveNoPicture)
{
    EXPECT_EQ(builtKeyboard(8).getKeyCount(), 88);
    EXPECT_EQ(builtKeyboard(0).getKeyCount(), 1);

    // No keyboard picture can be made: nothing is hit, pressed or drawn.
    for (const auto& [octaves, scale] : {std::pair{-1, 20}, std::pair{600, 20}, std::pair{6, -20}}) {
        SCOPED_TRACE(octaves * 1000 + scale);
        PianoKeyboard kb = builtKeyboard(octaves, scale);
        EXPECT_EQ(kb.imageWidth(), 0);
        EXPECT_EQ(kb.keyAt(5, 5), -1);
        kb.setKeyDown(0);
        EXPECT_FALSE(kb.isKeyDown(0));
        kb.draw(nullptr, true, 0, 0);
    }
}

TEST(PianoKeyboardGeometry, KeyRectOutsideTheKeysIsMinusOne)
{
    PianoKeyboard kb = builtKeyboard();
    const TRect none{-1, -1, -1, -1};
    EXPECT_EQ(kb.keyRect(-1), none);
    EXPECT_EQ(kb.keyRect(73), none);
    EXPECT_EQ(PianoKeyboard().keyRect(0), none);
}

TEST(PianoKeyboardGeometry, WhiteKeysArePitchClassesOfTheScale)
{
    for (int32_t key : {0, 2, 4, 5, 7, 9, 11, 12, 16, 72})
        EXPECT_TRUE(PianoKeyboard::isWhiteKey(key)) << key;
    for (int32_t key : {-1, -12, 1, 3, 6, 8, 10, 13, 70})
        EXPECT_FALSE(PianoKeyboard::isWhiteKey(key)) << key;
}

TEST(PianoKeyboardHitTest, BlackKeysWinAndEveryEdgeIsInside)
{
    PianoKeyboard kb = builtKeyboard();
    struct Case {
        int32_t x, y, key;
    };
    for (const Case& c : {
             Case{21, 100, 0}, // the gap column belongs to the key on its left
             Case{20, 50, 1},  // C sharp lies over C
             Case{14, 0, 1},   // black key's top-left corner
             Case{27, 88, 1},  // black key's stored right and bottom edges
             Case{28, 88, 2},  // just right of it: D
             Case{14, 89, 0},  // just below it: C
             Case{1, 133, 0},  // white key's bottom-left corner
             Case{0, 50, -1},  // the column left of the first key
             Case{903, 133, 72},
             Case{904, 50, -1},
             Case{10, 134, -1},
             Case{10, -1, -1},
         }) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(kb.keyAt(c.x, c.y), c.key);
    }
    EXPECT_EQ(PianoKeyboard().keyAt(21, 100), -1);
}

TEST(PianoKeyboardKeyStates, SetAndClearOnlyExistingKeysAfterBuild)
{
    PianoKeyboard fresh;
    fresh.setKeyDown(0);
    EXPECT_FALSE(fresh.isKeyDown(0));

    PianoKeyboard kb = builtKeyboard();
    kb.setKeyDown(12);
    kb.setKeyDown(72);
    kb.setKeyDown(73);
    kb.setKeyDown(-1);
    EXPECT_TRUE(kb.isKeyDown(12));
    EXPECT_TRUE(kb.isKeyDown(72));
    EXPECT_FALSE(kb.isKeyDown(73));
    EXPECT_FALSE(kb.isKeyDown(-1));
    EXPECT_FALSE(kb.isKeyDown(11));

    kb.build(6, 17, 0, false); // a rebuild keeps what is held
    EXPECT_TRUE(kb.isKeyDown(12));
    kb.setKeyUp(12);
    EXPECT_FALSE(kb.isKeyDown(12));
}

TEST(PianoKeyboardKeyMap, CodesMapToKeysOfBothRows)
{
    PianoKeyboard kb;
    struct Case {
        int32_t virtualKey, key;
    };
    for (const Case& c : {Case{65, 8}, Case{16, 7}, Case{39, 29}, Case{222, 25}, Case{49, 30}, Case{221, 50},
                          Case{52, -1}, Case{55, -1}, Case{32, -1}, Case{300, -1}, Case{256, -1}, Case{-1, -1}}) {
        SCOPED_TRACE(c.virtualKey);
        EXPECT_EQ(kb.keyForVirtualKey(c.virtualKey), c.key);
    }
    EXPECT_EQ(kb.virtualKeyForKey(7), 16);
    EXPECT_EQ(kb.virtualKeyForKey(5), -1);
    EXPECT_EQ(kb.virtualKeyForKey(51), -1);
    EXPECT_EQ(kb.virtualKeyForKey(-1), -1);

    // The two rows continue each other without a hole, one code per key.
    for (int32_t key = 7; key <= 50; ++key) {
        const int32_t code = kb.virtualKeyForKey(key);
        ASSERT_NE(code, -1) << key;
        EXPECT_EQ(kb.keyForVirtualKey(code), key);
    }
}

TEST(PianoKeyboardKeyMap, UpperRowShiftIsClampedAndMovesOnlyTheUpperRow)
{
    PianoKeyboard kb;
    kb.setUpperRowShift(40);
    EXPECT_EQ(kb.upperRowShift, 36);
    EXPECT_EQ(kb.keyForVirtualKey(49), 66);
    kb.setUpperRowShift(-5);
    EXPECT_EQ(kb.upperRowShift, 0);
    EXPECT_EQ(kb.keyForVirtualKey(49), 30);

    kb.setUpperRowShift(24);
    EXPECT_EQ(kb.keyForVirtualKey(187), 73); // beyond the keyboard: the engine ignores it
    EXPECT_EQ(kb.keyForVirtualKey(221), 74);
    EXPECT_EQ(kb.keyForVirtualKey(65), 8);
    EXPECT_EQ(kb.virtualKeyForKey(30), -1);
    EXPECT_EQ(kb.virtualKeyForKey(54), 49);
    EXPECT_EQ(kb.keyMap.count(), 256);
}

} // namespace
