#pragma once
// The dialog window: a framed picture with a title band, lines of text and
// drawn push buttons, built on demand and run modally:
//     beginDialog(480, 238, "Hot Keys");
//     dialogText(25, 50, "Sustain pedal");
//     runDialog("OK");   // returns when the window has closed
// While it is open its loop keeps the engine polling, so notes keep their
// timing, and the controls draw into the dialog instead of the main window.
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "gfx/ScControls.h"
#include "platform/Form.h"
#include "platform/Types.h"

#include <cstdint>

class TFdialog : public plat::Form {
  public:
    TFdialog();

    bool draggingWindow = false;
    TPoint dragStartCursor;
    TPoint dragStartWindow;
    Canvas canvas; // the window's own picture

    void FormShow() override;
    void FormPaint() override;
    void FormKeyDown(uint16_t& key, plat::ShiftState shift) override;
    void FormMouseDown(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormMouseUp(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
};

// Created by the program's start-up after the main window.
extern TFdialog* Fdialog;

// The main window's drawing context values, kept while a dialog is open.
struct SavedControlContext {
    Limage* targetImage = nullptr;
    Canvas* windowCanvas = nullptr;
    TColor faceColour = 0;
    TColor textColour = 0;
};

extern Limage dialogPicture;
extern ScControls dialogControls;
extern TRect buttonRects[3]; // (-1, -1, -1, -1) where there is no button
extern SavedControlContext savedContext;

// The colours of the dialog of either colour scheme.
struct DialogColours {
    TColor base;
    TColor text;
    TColor frame;
    TColor titlePlate;
    TColor titleText;
};
DialogColours dialogColours(bool whiteModel, TColor accent);

void beginDialog(int32_t width, int32_t height, const AnsiString& title);
void dialogText(int32_t x, int32_t y, const AnsiString& text);
void runDialog(const AnsiString& caption);
void showHotKeys();
