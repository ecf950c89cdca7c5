#pragma once
// The dialog window: a framed picture with a title band, lines of text and
// drawn push buttons, built on demand and run modally:
//     beginDialog(480, 238, "Hot Keys");
//     dialogText(25, 50, "Sustain pedal");
//     runDialog("OK");   // returns when the window has closed
// While it is open its loop keeps the engine polling, so notes keep their
// timing, and the controls draw into the dialog instead of the main window.
// The operations work on Fdialog and do nothing while it does not exist.
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "gfx/ScControls.h"
#include "platform/Form.h"
#include "platform/Types.h"
#include "windows/WindowsHost.h"

#include <cstdint>

// The main window's drawing context values, kept while a dialog is open.
struct SavedControlContext {
    Limage* targetImage = nullptr;
    Canvas* windowCanvas = nullptr;
    TColor faceColour = 0;
    TColor textColour = 0;
};

// The colours of the dialog of either colour scheme.
struct DialogColours {
    TColor base;
    TColor text;
    TColor frame;
    TColor titlePlate;
    TColor titleText;
};
DialogColours dialogColours(bool whiteModel, TColor accent);

class TFdialog : public plat::Form {
  public:
    explicit TFdialog(WindowsHost& host);
    // Gives the drawing context back if a dialog still has it (a failure
    // left runDialog early): it must not point into a picture that is gone.
    ~TFdialog() override;

    WindowsHost& host; // the engine it keeps polling, the main window it watches
    bool draggingWindow = false;
    TPoint dragStartCursor;
    TPoint dragStartWindow;
    Canvas canvas; // the window's own picture

    // The dialog being built or shown. The form lives as long as the
    // program, and so does what it keeps between one dialog and the next.
    Limage dialogPicture;
    ScControls dialogControls;
    TRect buttonRects[3] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}; // (-1, ...): no button
    SavedControlContext savedContext;
    // Fixed by beginDialog for what the dialog draws afterwards.
    DialogColours colours = dialogColours(true, 0x00D89595);
    // The context belongs to the dialog from beginDialog until runDialog ends.
    bool contextTaken = false;

    void FormShow() override;
    void FormPaint() override;
    void FormKeyDown(uint16_t& key, plat::ShiftState shift) override;
    void FormMouseDown(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormMouseUp(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
};

// Created by the program's start-up after the main window.
extern TFdialog* Fdialog;

void beginDialog(int32_t width, int32_t height, const AnsiString& title);
void dialogText(int32_t x, int32_t y, const AnsiString& text);
void runDialog(const AnsiString& caption);
void showHotKeys();
