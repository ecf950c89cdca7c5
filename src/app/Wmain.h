#pragma once
// The main window, TFmain: a borderless window that shows the engine's
// picture and hands every key and mouse event to the engine. Its one-shot
// timer runs the program's main loop: splash, layout, then poll / messages /
// a wait for input until the window is asked to close or the engine asks to
// quit. The wait lasts until input arrives or the engine's next note falls
// due, so an idle program does not wake up on its own.
#include "gfx/Canvas.h"
#include "platform/Form.h"
#include "platform/Types.h"

#include <cstdint>

class MidiSynth;

class TFmain : public plat::Form {
  public:
    explicit TFmain(MidiSynth& synth);
    // The engine and the controls forget this window.
    ~TFmain() override;

    // The window has been asked to close (system close, Alt+F4).
    bool closing = false;
    // The window's own picture, for the engine and the controls to draw on.
    Canvas canvas;

    void FormPaint() override;
    void FormCloseQuery(bool& canClose) override;
    void FormKeyDown(uint16_t& key, plat::ShiftState shift) override;
    void FormKeyPress(char& key) override;
    void FormKeyUp(uint16_t& key, plat::ShiftState shift) override;
    void FormMouseDown(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormMouseUp(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
    // Fires once, 100 ms after the window exists, and returns only at the end.
    void timerTimer() override;

    // The steps of the main loop, callable on their own.
    void startUp(); // splash, layout, first paint, 1 ms timer resolution
    // poll, messages, wait for input (no longer than the engine's next due
    // note), minimise request
    void loopTurn();
    bool loopShouldEnd() const;
    // What the turn's wait may last: nothing once the loop is to end, a
    // short retry while a minimise is pending, else the engine's limit.
    uint32_t waitLimit() const;

  private:
    // While the dialog window is up, the main window takes no input.
    static bool dialogShown();

    MidiSynth& synth_;
};

extern TFmain* Fmain;
