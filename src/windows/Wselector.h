#pragma once
// The pop-up list window: the main window's menus (showMenu, which waits for
// the choice) and the instrument grid (showGrid, which returns at once and
// hands the choice to the engine when the window closes).
//
// Item texts carry their look in leading markers, taken in this order and
// each at most once: "-" separator line above the item, "@" greyed, "#" check
// mark, "$" round dot (instead of a check mark). After them, "|" splits the
// label from a shortcut text drawn at the right; a shortcut starting with "@"
// is greyed. Example: "#Show Key Assignments|F1". After the markers,
// selectorLiteral takes the rest as the label as it is, with no "|" read in
// it: literalItem gives a device's name that way when the name would be
// read as markers or a shortcut.
//
// The window never takes the keyboard focus, so on most platforms key
// presses reach the main window: while the selector is visible the main
// window hands its key presses to FormKeyDown here, which closes it.
#include "base/Llist.h"
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "platform/Form.h"
#include "platform/Types.h"
#include "windows/WindowsHost.h"

#include <cstdint>

// One item text taken apart by its markers.
struct SelectorItem {
    bool separator = false;
    bool disabled = false;
    bool check = false;
    bool dot = false;
    AnsiString label;
    AnsiString shortcut;
    bool shortcutDisabled = false;
    bool literal = false;
};

constexpr char selectorLiteral = '\x01';

SelectorItem parseSelectorItem(const AnsiString& text);
// The text as an item whose label is exactly that text (markers may go
// before it). Text that cannot be misread comes back as it is.
AnsiString literalItem(const AnsiString& text);

class TFselector : public plat::Form {
  public:
    explicit TFselector(WindowsHost& host);

    // Shows the items as a menu with its top-left corner at (x, y) (screen
    // pixels) and waits, polling the engine, until the window closes.
    // Returns the chosen index or -1; closedByKey tells a key from a click.
    int32_t showMenu(const Llist<AnsiString>& items, int32_t current, int32_t x, int32_t y);
    // Shows the items as a grid centred on the anchor and returns at once;
    // a click later reaches the engine as selectorChose(target, index).
    void showGrid(int32_t* target, const Llist<AnsiString>& items, int32_t current, int32_t rowsPerColumn,
                  int32_t shadeBlock, TPoint anchor, TColor baseColour);
    void resetSettings();

    int32_t rowHeight() const { return menuLook ? 20 : 16; }

    TColor baseColour = 0x00929292;
    int32_t* target = nullptr;
    Llist<AnsiString> items;
    Llist<TRect> itemRects;
    Limage picture;
    int32_t rowsPerColumn = -1;
    int32_t shadeBlock = -1;
    int32_t columnWidth = -1;
    int32_t columns = 1;
    int32_t shortcutWidth = 0;
    int32_t current = -1;
    int32_t hover = -1;
    int32_t chosen = -1;
    TPoint anchor{-1, -1};
    bool anchorSet = false;
    bool centreOnAnchor = false;
    bool menuLook = false;
    bool closedByKey = false;

    void FormShow() override;
    void FormPaint() override;
    void FormCloseQuery(bool& canClose) override;
    void FormKeyDown(uint16_t& key, plat::ShiftState shift) override;
    void FormKeyUp(uint16_t& key, plat::ShiftState shift) override;
    void FormMouseDown(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y) override;
    void timerTimer() override;

  private:
    WindowsHost& host_; // the engine it polls and hands the grid's choice to

    void trackPointer(int32_t x, int32_t y);
    void showNow();

    // The timer only notices the pointer leaving a highlighted item, so it
    // runs only while one is: an idle menu then never wakes the program.
    bool hoverWatched_ = false;

    Canvas canvas_; // the window's own picture
};

// Created by the program's start-up after the dialog window.
extern TFselector* Fselector;
