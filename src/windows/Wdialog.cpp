/*
 * Builds and runs modal dialogs in one form that is reused for each of them. beginDialog paints
 * the frame into an off-screen picture and points the shared control context at it, dialogText
 * adds lines, and runDialog adds the button, shows the form and loops until it is hidden. The
 * calls must come in that order, because the context stays with the dialog from the first to the
 * last. Painting only copies the finished picture, while the key and mouse handlers end the loop
 * by closing the form.
 */
#include "windows/Wdialog.h"

#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/ControlContext.h"
#include "gfx/Geometry.h"
#include "platform/Application.h"
#include "platform/Keys.h"
#include "platform/Time.h"
#include "windows/ModalLoop.h"
#include "windows/Wselector.h"

#include <algorithm>

TFdialog* Fdialog = nullptr;

namespace {

// How often a dialog without the focus asks for it again.
constexpr uint32_t focusRetryMs = 250;
constexpr int32_t titleBandBottom = 23; // a press down to this row drags the window

// One frame strip down a side of the dialog, from column l to column r.
void sideStrip(Canvas& c, int32_t l, int32_t r, int32_t h, TColor f)
{
    // The breaks at h - 64 and h - 56 match the footer that beginDialog paints, so the strips
    // darken at the same rows as the face. With h = 238 the gradient runs from row 174 to 182.
    const TColor dark = scaleColour(f, 0.85f);
    drawLine(c, scaleColour(f, 1.15f), l, 0, r + 1, 0);
    fillSolid(c, f, l, 1, r + 1, 25);
    fillSolid(c, f, l, 24, r + 1, h - 63);
    gradientFill(c, l, h - 64, r, h - 56, f, dark, 0);
    fillSolid(c, dark, l, h - 56, r + 1, h - 1);
    drawLine(c, scaleColour(dark, 0.85f), l, h - 1, r + 1, h - 1);
}

void takeContext(TFdialog& d)
{
    ControlContext& context = controlContext();
    // Saves the context only if the dialog doesn't hold it yet. A second beginDialog before
    // runDialog would otherwise save the dialog's own pointers, and the main window's values would
    // be lost.
    if (!d.contextTaken) {
        d.savedContext = {context.targetImage, context.windowCanvas, context.faceColour, context.textColour};
        d.contextTaken = true;
    }
    // Set on every call, even when the context is already held, because each dialog may have other
    // colours.
    context.targetImage = &d.dialogPicture;
    context.windowCanvas = &d.canvas;
    context.faceColour = d.colours.base;
    context.textColour = d.colours.text;
}

void giveContextBack(TFdialog& d)
{
    // Makes a second call harmless: runDialog gives the context back at its end, and the
    // destructor calls this again.
    if (!d.contextTaken)
        return;
    ControlContext& context = controlContext();
    context.targetImage = d.savedContext.targetImage;
    context.windowCanvas = d.savedContext.windowCanvas;
    context.faceColour = d.savedContext.faceColour;
    context.textColour = d.savedContext.textColour;
    d.contextTaken = false;
}

} // namespace

DialogColours dialogColours(bool white, TColor accent)
{
    DialogColours k;
    if (white) {
        k.base = 0x00EEEEEE;
        k.text = 0x00505050;
        k.frame = packColour(208, 208, 208);
        k.titlePlate = scaleColour(k.base, 1.07f);
        k.titleText = scaleColour(accent, 0.8f);
    } else {
        k.base = 0x00505050;
        k.text = 0x007EA1B0;
        // The casts cut off the fractions, so the frame is (208, 191, 149), a warm tone instead of
        // the white scheme's neutral grey.
        k.frame = packColour(208, static_cast<int32_t>(208 * 0.92f), static_cast<int32_t>(208 * 0.72f));
        k.titlePlate = scaleColour(k.base, 1.2f);
        k.titleText = scaleColour(accent, 1.25f);
    }
    return k;
}

TFdialog::TFdialog(WindowsHost& windowsHost)
    : plat::Form(plat::FormKind::Dialog), host(windowsHost), canvas(surface(), this)
{
    setClientSize(534, 443);
    setStayOnTop(true);
    setCaption(plat::appTitle());
}

TFdialog::~TFdialog()
{
    giveContextBack(*this);
}

void beginDialog(int32_t width, int32_t height, const AnsiString& title)
{
    if (Fdialog == nullptr)
        return;
    TFdialog& d = *Fdialog;
    Limage& dialogPicture = d.dialogPicture;
    // A width or height of zero or less becomes one pixel.
    const int32_t w = std::max(width, 1);
    const int32_t h = std::max(height, 1);
    const bool white = d.host.whiteModel();
    // Must come before takeContext, which copies the base and text colours into the context. The
    // accent is not among the values the dialog replaces.
    d.colours = dialogColours(white, controlContext().accentColour);
    d.setCaption(plat::appTitle());
    d.setClientSize(w, h);
    // The outer size is read after the client size is set, so the centring uses this dialog's size
    // and not the last one's.
    d.setPosition((plat::screenWidth() - d.width()) / 2, (plat::screenHeight() - d.height()) / 2);
    // Too large a picture: the window shows nothing rather than an old dialog.
    if (!dialogPicture.create(w, h))
        dialogPicture.release();
    // Drawing and building are broken up by polls so that the engine is served before the modal
    // loop takes over.
    d.host.poll();

    const DialogColours& k = d.colours;
    Canvas& c = dialogPicture.canvas();
    dialogPicture.fill(k.base);

    // A darker row above a lighter one makes a groove beneath the title band.
    drawLine(c, scaleColour(k.base, 0.9f), 0, 24, w, 24);
    drawLine(c, scaleColour(k.base, 1.15f), 0, 25, w, 25);

    gradientFill(c, 0, h - 64, w, h - 56, k.base, scaleColour(k.base, 0.85f), 0);
    fillSolid(c, scaleColour(k.base, 0.85f), 0, h - 56, w + 1, h);
    drawLine(c, scaleColour(k.base, 0.84f), 0, h - 1, w, h - 1);

    sideStrip(c, 0, 6, h, k.frame);
    sideStrip(c, w - 7, w - 1, h, k.frame);

    Limage bevel;
    // One column of dark grey is added to lighten an edge and subtracted to shade it. With w = 480
    // the light columns are 0 and 473, the left edges of the strips, and the dark ones are 6, 7
    // and 479; column 7 is a shadow on the face. Without the column the dialog just lacks its
    // bevel.
    if (bevel.create(1, h)) {
        bevel.fill(packColour(20, 20, 20));
        for (int32_t x : {0, w - 7})
            blitBlend(bevel, dialogPicture, x, 0, AddTable);
        for (int32_t x : {6, 7, w - 1})
            blitBlend(bevel, dialogPicture, x, 0, SubtractTable);
    }

    fillSolid(c, k.titlePlate, 9, 2, white ? w - 8 : w - 9, 23);

    c.setFontName("Tahoma");
    c.setFontHeight(-17);
    c.setFontBold(false);
    c.setTextTransparent(true);
    c.setFontColour(k.titleText);
    c.textOut(16, 1, title);

    takeContext(d);
    // The form is reused, so the last dialog's controls and button areas are cleared; an old area
    // would still close the window on a click.
    d.dialogControls.buttons.resize(0);
    d.dialogControls.faders.resize(0);
    for (TRect& r : d.buttonRects)
        r = {-1, -1, -1, -1};
    d.host.poll();
}

void dialogText(int32_t x, int32_t y, const AnsiString& text)
{
    if (Fdialog == nullptr || !Fdialog->dialogPicture.isValid())
        return;
    Limage& dialogPicture = Fdialog->dialogPicture;
    Canvas& c = dialogPicture.canvas();
    c.setFontName("Tahoma");
    c.setFontHeight(-11);
    c.setFontBold(false);
    c.setFontColour(Fdialog->colours.text);
    c.setTextTransparent(true);
    // Cuts long lines off 25 pixels before the right edge, which is where the button ends too. The
    // clip is lifted again after the text so that later drawing isn't limited by it.
    clipCanvas(c, {0, 0, dialogPicture.width - 25, 2000});
    c.textOut(x, y + 4, text);
    unclipCanvas(c);
}

void runDialog(const AnsiString& caption)
{
    if (Fdialog == nullptr)
        return;
    TFdialog& d = *Fdialog;
    d.host.poll();
    const int32_t w = d.dialogPicture.width, h = d.dialogPicture.height;
    ScButton& ok = d.dialogControls.addButton();
    // In a 480 by 238 dialog the button sits at (351, 190) and ends at x = 455.
    ok.setupPushButton(w - 25 - 104, h - 48, 104, 22, caption);
    // FormMouseUp closes the window on a release inside this area, so the button needs no handler
    // of its own.
    d.buttonRects[0] = ok.rect;
    d.dialogControls.drawAll();
    d.host.poll();
    d.show();
    while (d.visible()) {
        // Without the focus the dialog asks for it again now and then, so it
        // wakes for that too.
        const bool focused = d.active();
        // Read before the turn, as it decides how long this turn may wait: without limit when
        // focused, otherwise at most 250 ms before the focus is asked for again.
        modalTurn(d.host,
                  [&d] {
                      if (d.visible() && !d.active())
                          d.setFocus();
                      // Closing along with the main window lets this loop end and control return
                      // to the caller.
                      if (d.host.mainClosing())
                          d.close();
                      return d.visible();
                  },
                  {focused ? plat::noWaitLimit : focusRetryMs, true});
    }
    // Waits until the loop is over, since the controls may redraw in the dialog for as long as it
    // is up.
    giveContextBack(d);
}

void showHotKeys()
{
    struct Row {
        int32_t y;
        const char* action;
        const char* keys;
    };
    static constexpr Row rows[] = {
        {50, "Sustain pedal", "Space"},
        {66, "Shift QWERTY keys", "F5, F6, F7"},
        {82, "Shift octave", "Page Up, Page Down"},
        {114, "Show key assignments", "F1"},
        {130, "Save what I played", "F9"},
        {146, "Exit", "Esc"},
    };
    beginDialog(480, 238, "Hot Keys");
    for (const Row& r : rows) {
        dialogText(25, r.y, r.action);
        dialogText(225, r.y, r.keys);
    }
    runDialog("OK");
}

void TFdialog::FormShow()
{
    // A drag cut short when the form last closed must not carry over to the next showing.
    draggingWindow = false;
}

void TFdialog::FormPaint()
{
    if (dialogPicture.isValid())
        canvas.draw(0, 0, dialogPicture.surface());
}

void TFdialog::FormKeyDown(uint16_t& key, plat::ShiftState)
{
    // Closing hides the form, and runDialog's loop ends when it next asks whether the form is
    // visible.
    if (key == plat::vk::Return || key == plat::vk::Escape)
        close();
}

void TFdialog::FormMouseDown(plat::MouseButton, plat::ShiftState, int32_t x, int32_t y)
{
    dialogControls.mouseDown(x, y);
    // A press while the selector is open only dismisses it and starts no window drag.
    if (Fselector != nullptr && Fselector->visible()) {
        Fselector->close();
        return;
    }
    // Screen positions are kept instead of x and y, which are relative to the window and would
    // shift as it moves.
    dragStartCursor = plat::cursorPos();
    dragStartWindow = {left(), top()};
    draggingWindow = y <= titleBandBottom;
}

void TFdialog::FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y)
{
    if (shift & plat::ssLeft)
        dialogControls.mouseDrag(x, y);
    if (draggingWindow) {
        const TPoint p = plat::cursorPos();
        // The offset is taken from the start of the drag, so rounding or missed moves don't add
        // up: a window at 300 whose cursor went from 500 to 520 goes to 320.
        const int32_t newLeft = dragStartWindow.X + (p.X - dragStartCursor.X);
        const int32_t newTop = dragStartWindow.Y + (p.Y - dragStartCursor.Y);
        if (newLeft != left() || newTop != top())
            setPosition(newLeft, newTop);
    }
}

void TFdialog::FormMouseUp(plat::MouseButton, plat::ShiftState, int32_t x, int32_t y)
{
    draggingWindow = false;
    dialogControls.mouseUp();
    // Unused entries hold -1 in Left and are skipped.
    for (const TRect& r : buttonRects)
        if (r.Left != -1 && pointInRect(x, y, r))
            close();
}
