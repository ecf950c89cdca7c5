// The dialog window: the hot-key table's size, place, colours and button,
// how it closes, dragging by the title band, keys kept from the main window,
// the drawing context handed back, and polling while it is open.
#include "WindowsFixture.h"
#include "gfx/Colour.h"
#include "platform/Keys.h"

#include <stdexcept>

namespace {

using DialogTest = WindowsTest;
using plat::MouseButton;

// On the 1920 by 1080 screen these tests assume, a 480 by 238 window centres at 720, 421. The drag
// tests measure their offsets from this point.
constexpr int32_t dialogLeft = (1920 - 480) / 2;
constexpr int32_t dialogTop = (1080 - 238) / 2;

// Counts exact matches; each comparison adds 0 or 1. Right and Bottom are excluded, so {25, 50,
// 120, 70} covers 95 by 20 pixels.
int32_t countColour(const plat::Form& f, TRect area, TColor colour)
{
    int32_t n = 0;
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        for (int32_t x = area.Left; x < area.Right; ++x)
            n += formPixel(f, x, y) == colour;
    return n;
}

// showHotKeys returns once the dialog has closed, so whatever is to be seen while it is open is
// read by a call posted beforehand and compared afterwards.
TEST_F(DialogTest, HotKeyTableIsCentredWithOkAndTheLookOfEitherScheme)
{
    struct Case {
        bool white;
        TColor base, text, frame, plate;
        const char* picture;
    };
    const Case cases[] = {
        {true, 0xEEEEEE, 0x505050, packColour(208, 208, 208), 0xFEFEFE, "hot-keys-white.png"},
        {false, 0x505050, packColour(176, 161, 126), packColour(208, 191, 149), 0x606060, "hot-keys-dark.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // The scheme has to be set before showHotKeys, as the colours expected below follow from
        // it.
        whiteModel = c.white;
        int32_t w = 0, h = 0, l = 0, t = 0, textPixels = 0;
        // No expected colour is -1, so a posted call that never ran fails the checks instead of
        // passing by chance.
        TColor base = -1, frame = -1, plate = -1, bevelLight = -1, bevelDark = -1, band = -1;
        // The headless clock runs on from one case to the next, so event times are counted from
        // here. The pixels are read at +10, before Return closes the dialog at +20.
        const uint32_t now = headless::now();
        headless::postCall(now + 10, [&] {
            const plat::Form& f = *Fdialog;
            w = f.clientWidth();
            h = f.clientHeight();
            l = f.left();
            t = f.top();
            base = formPixel(f, 200, 40);
            frame = formPixel(f, 3, 100);
            plate = formPixel(f, 460, 5);
            bevelLight = formPixel(f, 0, 100);
            bevelDark = formPixel(f, 6, 100);
            band = formPixel(f, 200, 238 - 30);
            textPixels = countColour(f, {25, 50, 120, 70}, c.text); // "Sustain pedal"
        });
        headless::postKeyDown(now + 20, plat::vk::Return);
        showHotKeys();

        EXPECT_EQ(w, 480);
        EXPECT_EQ(h, 238);
        EXPECT_EQ(l, dialogLeft);
        EXPECT_EQ(t, dialogTop);
        EXPECT_EQ(Fdialog->buttonRects[0], (TRect{351, 190, 455, 212}));
        // OK is the sole button with a place; the second rectangle stays at -1 throughout.
        EXPECT_EQ(Fdialog->buttonRects[1], (TRect{-1, -1, -1, -1}));
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(plate, c.plate);
        // The bevel is 20 lighter or darker in each channel. Plain addition works because no
        // channel leaves its range: the dark frame (208, 191, 149) gives (228, 211, 169) and (188,
        // 171, 129).
        EXPECT_EQ(bevelLight, c.frame + 0x141414);
        EXPECT_EQ(bevelDark, c.frame - 0x141414);
        EXPECT_EQ(band, scaleColour(c.base, 0.85f));
        EXPECT_GT(textPixels, 10);
        EXPECT_FALSE(Fdialog->visible());
    }
}

// The time showHotKeys takes tells which key closed it: one that closes ends the wait near 10 ms,
// while after any other the dialog stays until the Esc posted at 200 ms.
TEST_F(DialogTest, EnterAndEscCloseItOtherKeysDoNotAndNoKeyReachesTheMainWindow)
{
    struct Case {
        uint16_t key;
        bool closes;
    };
    const Case cases[] = {{13, true}, {27, true}, {'A', false}, {32, false}, {112, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const uint32_t now = headless::now();
        headless::postKeyDown(now + 10, c.key);
        if (!c.closes) {
            // A release is posted as well while the dialog stays open, which gives the keysUp
            // check below something to catch.
            headless::postKeyUp(now + 11, c.key);
            headless::postKeyDown(now + 200, plat::vk::Escape);
        }
        showHotKeys();
        const uint32_t took = headless::now() - now;
        if (c.closes)
            EXPECT_LE(took, 14u);
        else
            EXPECT_GE(took, 200u);
        settle();
    }
    // Checked once after the loop, so a single key leaking through in any of the cases shows here.
    EXPECT_TRUE(main->keysDown.empty());
    EXPECT_TRUE(main->keysUp.empty());

    // Closed, the main window has the keys again.
    headless::postKeyDown(headless::now() + 1, 'B');
    // The key is due one millisecond ahead: Sleep brings the clock to that time and
    // processMessages then delivers it.
    plat::Sleep(1);
    plat::processMessages();
    ASSERT_EQ(main->keysDown.size(), 1u);
    EXPECT_EQ(main->keysDown[0], 'B');
}

// The release point alone decides. OK's rectangle is {351, 190, 455, 212} and, unlike the pixel
// areas above, its right and bottom edges count as inside: 455 closes, 456 does not.
TEST_F(DialogTest, ReleaseOverOkClosesWhereverThePressBegan)
{
    struct Case {
        TPoint press, release;
        bool closes;
    };
    const Case cases[] = {
        {{400, 200}, {400, 200}, true},  // on OK
        {{100, 100}, {351, 190}, true},  // elsewhere, released on OK's corner
        {{100, 100}, {455, 212}, true},  // ... and on its far corner
        {{400, 200}, {200, 100}, false}, // on OK, released elsewhere
        {{400, 200}, {456, 200}, false}, // just beside OK
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.release.X << "," << c.release.Y);
        const uint32_t now = headless::now();
        // The events are addressed to Fdialog before it is shown, so the window object must exist
        // before showHotKeys is called.
        headless::postMouseDown(now + 10, Fdialog, MouseButton::Left, c.press.X, c.press.Y);
        headless::postMouseMove(now + 12, Fdialog, c.release.X, c.release.Y, plat::ssLeft);
        headless::postMouseUp(now + 14, Fdialog, MouseButton::Left, c.release.X, c.release.Y);
        if (!c.closes)
            headless::postKeyDown(now + 100, plat::vk::Escape);
        showHotKeys();
        const uint32_t took = headless::now() - now;
        if (c.closes)
            EXPECT_LE(took, 18u);
        else
            EXPECT_GE(took, 100u);
        // Holds as well for a press on OK that was released elsewhere and left the dialog open.
        EXPECT_EQ(Fdialog->dialogControls.buttons.at(0).pressed, 0) << "released buttons are drawn up again";
        settle();
    }
}

TEST_F(DialogTest, TitleBandDragsTheWindowLowerDownNothingMoves)
{
    struct Case {
        int32_t pressY;
        int32_t dx, dy;
    };
    // The band ends between rows 23 and 24. A press at row 23 takes the window from 720, 421 to
    // 770, 451; one at row 24 leaves it where it was.
    const Case cases[] = {{10, 50, 30}, {23, 50, 30}, {24, 0, 0}, {100, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressY);
        TPoint at{};
        const uint32_t now = headless::now();
        headless::postMouseDown(now + 10, Fdialog, MouseButton::Left, 100, c.pressY);
        headless::postMouseMove(now + 12, Fdialog, 150, c.pressY + 30, plat::ssLeft);
        // Read between the move and the release, so the window must follow during the drag and not
        // just land at its end.
        headless::postCall(now + 14, [&] { at = {Fdialog->left(), Fdialog->top()}; });
        headless::postMouseUp(now + 16, Fdialog, MouseButton::Left, 150, c.pressY + 30);
        headless::postKeyDown(now + 20, plat::vk::Escape);
        showHotKeys();
        EXPECT_EQ(at.X, dialogLeft + c.dx);
        EXPECT_EQ(at.Y, dialogTop + c.dy);
    }
}

TEST_F(DialogTest, ClosesWhenTheMainWindowIsClosedAndGivesTheDrawingContextBack)
{
    Limage mainPicture;
    ASSERT_TRUE(mainPicture.create(980, 290));
    Canvas mainCanvas(main->surface(), main.get());
    // The context gets values that differ from the dialog's own, so that both the switch on
    // opening and the return on closing can be seen.
    controlContext().targetImage = &mainPicture;
    controlContext().windowCanvas = &mainCanvas;
    controlContext().faceColour = 0x00D8D8D8;
    controlContext().textColour = 0x00373737;

    // A copy of the whole context, since the live one has been put back by the time it is
    // compared.
    ControlContext during;
    headless::postCall(10, [&] { during = controlContext(); });
    headless::postClose(30, main.get());
    // The engine has a note falling due at 20 ms.
    host.untilNote = [] { return headless::now() < 20 ? 20 - headless::now() : plat::noWaitLimit; };
    showHotKeys();

    EXPECT_LE(headless::now(), 34u);
    EXPECT_FALSE(Fdialog->visible());
    EXPECT_EQ(during.targetImage, &Fdialog->dialogPicture);
    EXPECT_EQ(during.windowCanvas, &Fdialog->canvas);
    // The base and text colours of the white scheme, as in the table of the first test.
    EXPECT_EQ(during.faceColour, 0x00EEEEEE);
    EXPECT_EQ(during.textColour, 0x00505050);
    EXPECT_EQ(controlContext().targetImage, &mainPicture);
    EXPECT_EQ(controlContext().windowCanvas, &mainCanvas);
    EXPECT_EQ(controlContext().faceColour, 0x00D8D8D8);
    EXPECT_EQ(controlContext().textColour, 0x00373737);
    EXPECT_NE(std::find(polls.begin(), polls.end(), 20u), polls.end())
        << "the engine is served when its note falls due while the dialog is open";
}

// The dialog's picture goes with its window: a failure that leaves the
// dialog's loop early must not leave the controls drawing into it.
TEST_F(DialogTest, AFailureInsideTheDialogGivesTheContextBackWhenTheWindowGoes)
{
    Limage mainPicture;
    ASSERT_TRUE(mainPicture.create(980, 290));
    controlContext().targetImage = &mainPicture;
    // Nothing is thrown before 10 ms, so the dialog is open and has taken over the context by
    // then.
    host.onPoll = [] {
        if (headless::now() >= 10)
            throw std::runtime_error("engine failure");
    };
    // The call does nothing itself; it gives the loop something to wake for at 10 ms, where the
    // poll then throws.
    headless::postCall(10, [] {});
    EXPECT_THROW(showHotKeys(), std::runtime_error);
    // Leaving by an exception does not put the context back; it still points into the dialog's
    // picture, which is valid as long as the dialog lives.
    EXPECT_EQ(controlContext().targetImage, &Fdialog->dialogPicture);
    host.onPoll = nullptr;
    // The global pointer is cleared before the object it points to is destroyed, so nothing can
    // reach the dialog through it afterwards.
    Fdialog = nullptr;
    dialog.reset();
    EXPECT_EQ(controlContext().targetImage, &mainPicture);
}

TEST_F(DialogTest, PressOnTheDialogOnlyClosesAnOpenSelector)
{
    int32_t program = 0;
    Llist<AnsiString> items;
    items.append("One");
    // The grid does not wait, so it is still open when the dialog is shown on top of the same
    // message loop.
    Fselector->showGrid(&program, items, 0, 16, 8, {960, 100}, 0x00C0C0C0);
    ASSERT_TRUE(Fselector->visible());
    bool selectorOpenAfter = true;
    TPoint at{};
    // Row 10 lies in the title band, where this press and move would otherwise shift the window by
    // 50, 30.
    headless::postMouseDown(10, Fdialog, MouseButton::Left, 100, 10);
    headless::postMouseMove(12, Fdialog, 150, 40, plat::ssLeft);
    headless::postCall(14, [&] {
        selectorOpenAfter = Fselector->visible();
        at = {Fdialog->left(), Fdialog->top()};
    });
    headless::postKeyDown(20, plat::vk::Escape);
    showHotKeys();
    EXPECT_FALSE(selectorOpenAfter);
    EXPECT_EQ(at.X, dialogLeft) << "the press started no drag";
    EXPECT_EQ(at.Y, dialogTop);
    EXPECT_TRUE(choices.empty());
}

} // namespace
