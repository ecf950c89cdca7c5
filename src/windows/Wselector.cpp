/*
 * Runs a pop-up list that serves as a waiting menu or as a grid that returns at once. Both entry
 * points reset the settings, store their own and then show the window; FormShow measures the items
 * and places it, and FormPaint draws them and records the hit rectangles that pointer tracking
 * reads. A press or a key sets the choice and closes the window, and FormCloseQuery passes a
 * choice to the host before it clears the settings. The settings must therefore be complete before
 * showing, and they last only until the close.
 */
#include "windows/Wselector.h"

#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/Geometry.h"
#include "platform/Application.h"
#include "platform/Time.h"
#include "windows/ModalLoop.h"
#include "windows/WindowsHost.h"

#include <algorithm>

TFselector* Fselector = nullptr;

namespace {

constexpr TColor resetBaseColour = 0x00929292;
constexpr TColor black = 0x00000000;
constexpr TColor white = 0x00FFFFFF;
// A light blue-violet, darkened and brightened again as the hover tint.
const TColor hoverTint = scaleColour(scaleColour(0x00F8C4C4, 0.6f), 1.25f);
// A floor, not a fixed width: FormShow widens the column when the texts need more.
constexpr int32_t defaultColumnWidth = 112;
constexpr int32_t screenMargin = 5;

// In the grid, back is not the cell colour: it only feeds the separator and the mixing of greyed
// text, while background fills the window.
struct Looks {
    TColor back;
    TColor lines;
    TColor separator;
    TColor background;
};

Looks looksFor(bool menuLook, TColor base)
{
    Looks k;
    if (menuLook) {
        k.back = scaleColour(base, 1.72f);
        k.lines = scaleColour(k.back, 0.95f);
        k.background = k.back;
    } else {
        k.back = scaleColour(0x00CCF4FF, 0.1f);
        k.lines = scaleColour(base, 0.9f);
        k.background = base;
    }
    k.separator = scaleColour(k.back, 0.67f);
    return k;
}

} // namespace

// Each marker is tested once and in a fixed order, so a character out of turn stays in the label:
// "-@Cut|@F2" gives a separator, a greyed "Cut" and a greyed shortcut "F2", but "@-Cut" gives a
// greyed "-Cut".
SelectorItem parseSelectorItem(const AnsiString& text)
{
    SelectorItem item;
    size_t at = 0;
    auto marker = [&](char m) {
        if (at < text.size() && text[at] == m) {
            ++at;
            return true;
        }
        return false;
    };
    item.separator = marker('-');
    item.disabled = marker('@');
    item.check = marker('#');
    // The dot cancels a check mark read just before it, so "#$A" shows only the dot.
    if (marker('$')) {
        item.dot = true;
        item.check = false;
    }
    if (marker(selectorLiteral)) {
        item.literal = true;
        item.label = at < text.size() ? text.substr(at) : AnsiString(" ");
        return item;
    }
    AnsiString rest = text.substr(at);
    // Only the first bar splits: "a|b|c" gives the label "a" and the shortcut "b|c".
    size_t bar = rest.find('|');
    if (bar != AnsiString::npos) {
        item.shortcut = rest.substr(bar + 1);
        rest.resize(bar);
        if (!item.shortcut.empty() && item.shortcut[0] == '@') {
            item.shortcutDisabled = true;
            item.shortcut.erase(0, 1);
        }
    }
    item.label = rest.empty() ? AnsiString(" ") : rest;
    return item;
}

AnsiString literalItem(const AnsiString& text)
{
    // Markers matter only at the front, but a bar or the literal character counts anywhere.
    // FormShow erases the first literal character it finds, so a text that contains one needs the
    // prefix to keep its own.
    const bool misread = (!text.empty() && AnsiString("-@#$").find(text[0]) != AnsiString::npos) ||
                         text.find('|') != AnsiString::npos || text.find(selectorLiteral) != AnsiString::npos;
    return misread ? selectorLiteral + text : text;
}

TFselector::TFselector(WindowsHost& host) : plat::Form(plat::FormKind::Popup), host_(host), canvas_(surface(), this)
{
    setClientSize(129, 126);
    setStayOnTop(true);
    resetSettings();
}

// Leaves items, hover, chosen and closedByKey alone: this also runs during closing, and showMenu
// still has to return chosen afterwards.
void TFselector::resetSettings()
{
    baseColour = resetBaseColour;
    target = nullptr;
    rowsPerColumn = -1;
    shadeBlock = -1;
    columnWidth = -1;
    current = -1;
    anchor = {-1, -1};
    anchorSet = false;
    centreOnAnchor = false;
    menuLook = false;
}

// The engine gets its turn before the window appears.
void TFselector::showNow()
{
    host_.poll();
    show();
}

int32_t TFselector::showMenu(const Llist<AnsiString>& newItems, int32_t newCurrent, int32_t x, int32_t y)
{
    // A show while already open ends the open one first, so that its owner
    // gets its answer and the new list is measured afresh.
    if (visible())
        close();
    int32_t result = -1; // the engine ignores a choice aimed here
    resetSettings();
    target = &result;
    current = newCurrent;
    items = newItems;
    anchor = {x, y};
    anchorSet = true;
    menuLook = true;
    showNow();
    while (visible()) {
        modalTurn(host_, [this] {
            // A menu must not outlive the window it belongs to.
            if (visible() && host_.mainClosing())
                close();
            return visible();
        });
    }
    return chosen;
}

// The target pointer is kept as it is and handed to the host at closing, so it must stay valid
// until then.
void TFselector::showGrid(int32_t* newTarget, const Llist<AnsiString>& newItems, int32_t newCurrent,
                          int32_t newRowsPerColumn, int32_t newShadeBlock, TPoint newAnchor, TColor newBaseColour)
{
    if (visible())
        close();
    resetSettings();
    target = newTarget;
    items = newItems;
    current = newCurrent;
    rowsPerColumn = newRowsPerColumn;
    shadeBlock = newShadeBlock;
    anchor = newAnchor;
    anchorSet = true;
    centreOnAnchor = true;
    menuLook = false;
    baseColour = newBaseColour;
    showNow();
}

void TFselector::FormShow()
{
    closedByKey = false;
    const int32_t count = items.count();
    // The row count is settled first because an unset shade block copies it. A menu sets neither,
    // so it becomes one column holding all its items.
    if (rowsPerColumn <= 0)
        rowsPerColumn = count > 0 ? count : 1;
    if (shadeBlock <= 0)
        shadeBlock = rowsPerColumn;
    if (columnWidth <= 0)
        columnWidth = defaultColumnWidth;

    canvas_.setFontName("Tahoma");
    canvas_.setFontHeight(-11);
    canvas_.setFontBold(false);
    int32_t widest = 0, widestShortcut = 0;
    for (const AnsiString& text : items) {
        // A literal item is measured as the markers and the label it shows.
        if (parseSelectorItem(text).literal) {
            AnsiString shown = text;
            shown.erase(shown.find(selectorLiteral), 1);
            widest = std::max(widest, canvas_.textWidth(shown));
            continue;
        }
        widest = std::max(widest, canvas_.textWidth(text));
        size_t bar = text.find('|');
        if (bar != AnsiString::npos)
            widestShortcut = std::max(widestShortcut, canvas_.textWidth(text.substr(bar + 1)));
    }
    // A grid shaded in blocks has no room reserved for check marks.
    int32_t needed = widest + widestShortcut + (shadeBlock == rowsPerColumn ? 42 : 14);
    columnWidth = std::max(columnWidth, needed);
    shortcutWidth = widestShortcut;
    // Rounds up: 32 items in rows of 16 make 2 columns, and 33 make 3. An empty list still gets
    // one column, so the window has a size.
    columns = count > 0 ? (count - 1) / rowsPerColumn + 1 : 1;

    const int32_t w = columnWidth * columns + 1;
    const int32_t h = rowsPerColumn * rowHeight() + 1;
    setClientSize(w, h);

    // On the screen, in its pixels: the window and the margin are scaled.
    const int32_t sw = plat::screenWidth(), sh = plat::screenHeight();
    const int32_t margin = screenMargin * pixelScale();
    // The anchor and position are screen pixels while w is unscaled, hence the factor.
    int32_t left = centreOnAnchor ? anchor.X - w / 2 * pixelScale() : anchor.X;
    int32_t top = anchor.Y;
    if (left + width() > sw - margin)
        left = sw - width() - margin;
    if (top + height() > sh - margin)
        top = sh - height() - margin;
    // Applied last, so a window larger than the screen keeps its top-left corner in view and
    // overflows at the right or bottom.
    left = std::max(left, margin);
    top = std::max(top, margin);
    setPosition(left, top);

    hover = -1;
    chosen = -1;
}

void TFselector::FormPaint()
{
    // The closed state has a row count of -1, and the cell arithmetic below divides by it. Pointer
    // tracking and the timer call this directly, so it has to check for itself.
    if (!visible() || rowsPerColumn <= 0 || shadeBlock <= 0)
        return;
    if (!picture.create(clientWidth(), clientHeight()))
        return;
    host_.poll();

    const Looks looks = looksFor(menuLook, baseColour);
    const int32_t rh = rowHeight();
    const int32_t cw = columnWidth;
    Canvas& c = picture.canvas();
    picture.fill(looks.background);
    itemRects.resize(0);
    c.setFontName("Tahoma");
    c.setFontHeight(-11);
    c.setFontBold(false);
    c.setTextTransparent(true);

    for (int32_t i = 0; i < items.count(); ++i) {
        const int32_t column = i / rowsPerColumn;
        const int32_t row = i % rowsPerColumn;
        const int32_t x = column * cw;
        const int32_t y = row * rh;
        const SelectorItem item = parseSelectorItem(items.at(i));

        if (!menuLook) {
            // Shifts the pattern by one block per column to make a checkerboard. With 16 rows and
            // blocks of 8, items 0 to 7 are shaded and 8 to 15 plain; in the next column item 16
            // gives (8 + 16) % 16 = 8, so 16 to 23 are plain and 24 to 31 shaded.
            bool shaded = (column * shadeBlock + i) % (2 * shadeBlock) < shadeBlock;
            c.setBrushStyle(BrushStyle::Solid);
            c.setBrushColour(shaded ? scaleColour(baseColour, 0.95f) : baseColour);
            c.fillRect({x + 1, y + 1, x + cw, y + rh});
        }
        if (row != rowsPerColumn - 1)
            drawLine(c, looks.lines, x + 1, y + rh, x + cw, y + rh);
        // Half a column of slack leaves out the line after the last column.
        if (x + cw < picture.width - cw / 2)
            drawLine(c, looks.lines, x + cw, y + 1, x + cw, y + rh);
        if (item.separator)
            drawLine(c, looks.separator, 0, y, picture.width, y);

        if (i == hover) {
            Limage cell;
            // Multiplying tints the cell without hiding its shading, and the black left around the
            // fill becomes a dark rim.
            if (cell.create(cw - 1, rh - 1)) {
                cell.fill(black);
                gradientFill(cell.canvas(), 1, 1, cw - 3, rh - 3, hoverTint, hoverTint, 0);
                blitBlend(cell, picture, x + 1, y + 1, MultiplyTable);
            }
        }

        // Keeps a long label from running into the next column.
        clipCanvas(c, {x, y, x + cw - 5, y + rh - 1});
        TColor colour = i == hover ? white : black;
        if (item.disabled)
            colour = mixColours(looks.back, colour, 0.25f);
        if (item.check) {
            c.setPenColour(colour);
            for (int32_t k = 0; k < 2; ++k) {
                c.moveTo(x + 5, y + 10 + k);
                c.lineTo(x + 7, y + 12 + k);
                c.lineTo(x + 13, y + 6 + k);
            }
        } else if (item.dot) {
            c.setPenColour(colour);
            c.setBrushStyle(BrushStyle::Solid);
            c.setBrushColour(colour);
            c.ellipse(x + 7, y + 8, x + 12, y + 13);
        }
        // White overrides the greying for the current and the hovered item's label; the check mark
        // or dot keeps the mixed colour.
        const TColor labelColour = (i == current || i == hover) ? white : colour;
        const int32_t textY = menuLook ? y + 3 : y + 1;
        c.setFontColour(labelColour);
        c.textOut(menuLook ? x + 18 : x + 4, textY, item.label);
        if (!item.shortcut.empty()) {
            c.setFontColour(item.shortcutDisabled ? mixColours(looks.back, colour, 0.25f) : labelColour);
            // Measured from the window's right edge, so all shortcuts start at the same x: a
            // client width of 200 and a shortcut width of 30 give 154.
            c.textOut(clientWidth() - shortcutWidth - 16, textY, item.shortcut);
        }
        unclipCanvas(c);
        // The hit area sits two pixels below the drawn cell: a menu's first item takes y from 2 to
        // 22. Disabled items get one too, so a press on them is reported like any other.
        itemRects.append({x, y + 2, x + cw, y + rh + 2});
    }

    if (menuLook) {
        c.setBrushStyle(BrushStyle::Solid);
        c.setBrushColour(looks.separator);
        c.frameRect({0, 0, picture.width, picture.height});
    }
    canvas_.draw(0, 0, picture.surface());
}

void TFselector::trackPointer(int32_t x, int32_t y)
{
    int32_t under = -1;
    // The loop runs to the end, so where two areas both contain the point the later item wins.
    for (int32_t i = 0; i < itemRects.count(); ++i)
        if (pointInRect(x, y, itemRects.at(i)))
            under = i;
    if (under != hover) {
        hover = under;
        FormPaint();
    }
    if (hover != -1 && !hoverWatched_) {
        hoverWatched_ = true;
        startTimer(50);
    }
}

void TFselector::FormMouseMove(plat::ShiftState, int32_t x, int32_t y)
{
    trackPointer(x, y);
}

// Leaving the window clears the highlight on one tick, and the next tick stops the timer.
void TFselector::timerTimer()
{
    if (hover == -1) {
        hoverWatched_ = false;
        stopTimer();
        return;
    }
    const TPoint p = screenToClient(plat::cursorPos());
    if (!pointInRect(p.X, p.Y, {0, 0, clientWidth(), clientHeight()})) {
        hover = -1;
        FormPaint();
    }
}

void TFselector::FormMouseDown(plat::MouseButton, plat::ShiftState, int32_t x, int32_t y)
{
    // The press counts where it lands, also when no move was reported first.
    trackPointer(x, y);
    // A press that hits no item leaves -1 here, which closes the list without a choice.
    chosen = hover;
    close();
}

// Any key cancels. The caller's key is zeroed, and closedByKey stays set after the close so that
// showMenu's caller can read it.
void TFselector::FormKeyDown(uint16_t& key, plat::ShiftState)
{
    closedByKey = true;
    chosen = -1;
    key = 0;
    close();
}

void TFselector::FormKeyUp(uint16_t& key, plat::ShiftState shift)
{
    // A note key held when the pop-up opened must still end its note.
    host_.mainKeyUp(key, shift);
}

void TFselector::FormCloseQuery(bool& canClose)
{
    canClose = true;
    // A second close finds the window hidden and stops here, so a choice is reported only once.
    if (!visible())
        return;
    hide();
    if (chosen != -1)
        host_.selectorChose(target, chosen);
    // Must follow the report, since it clears the target.
    resetSettings();
}
