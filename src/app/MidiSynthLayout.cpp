// The main window's picture: the panel composed in `picture` (bands, strips,
// title, menu labels, web address, close cross, minimise bar), the controls,
// the instrument display, the keyboard and the computer-key labels around it.
// Every later change draws into the picture (or, for piano keys, onto the
// window) and copies only the rectangle that changed.
#include "app/MidiSynth.h"

#include "app/Options.h"
#include "app/Wmain.h"
#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/ControlContext.h"
#include "gfx/ScControls.h"
#include "midi/GeneralMidi.h"
#include "platform/Application.h"
#include "platform/Keys.h"
#include "windows/PageLinks.h"

#include <string>

namespace {

constexpr int32_t topBandHeight = 60;
constexpr int32_t gradientHeight = 12;
constexpr int32_t stripWidth = 8;
constexpr int32_t keyboardOctaves = 6;
constexpr int32_t keyboardScale = 20;
constexpr int32_t labelFont = -11; // 11-pixel characters
constexpr int32_t titleFont = -17;

// The F5, F6 and F7 markers over the keyboard, by upper-row shift 0, 12, 24;
// 0 means the marker is not shown in that shift.
constexpr int32_t markerX[3][3] = {
    {0, 670, 689},
    {523, 0, 817},
    {650, 669, 0},
};
constexpr const char* markerText[3] = {"F5", "F6", "F7"};

// Transpose buttons, left to right, each overlapping the last by a pixel.
struct TransposeButton {
    const char* caption;
    int32_t x;
    int32_t width;
};
constexpr TransposeButton transposeButtons[5] = {
    {"-12", 684, 38}, {"-", 721, 19}, {"0", 739, 38}, {"+", 776, 19}, {"+12", 794, 38},
};

void setFont(Canvas& c, int32_t height, TColor colour, bool bold = false)
{
    c.setFontHeight(height);
    c.setFontBold(bold);
    c.setFontColour(colour);
    c.setTextTransparent(true);
}

AnsiString programNumber(int32_t program)
{
    AnsiString number = std::to_string(program + 1);
    while (number.size() < 3)
        number = "0" + number;
    return number;
}

} // namespace

bool MidiSynth::drawingLive() const
{
    return controlContext().drawingEnabled && form != nullptr && picture.isValid();
}

// ============================================================== buildLayout

void MidiSynth::buildLayout(TFmain* newForm)
{
    form = newForm;
    if (form == nullptr)
        return;
    // Our windows are borderless by construction: nothing to switch off.
    controlContext().textColour = 0;
    colours_ = panelColours(options_.whiteModel);
    const PanelColours& k = colours_;
    panelColour = k.panel;

    picture.create(pictureWidth, pictureHeight);
    picture.fill(panelColour);
    keyboard.build(keyboardOctaves, keyboardScale, panelColour, false);
    keyboardX = pictureWidth / 2 - keyboard.imageWidth() / 2;
    keyboardY = pictureHeight - keyboard.imageHeight() - 14;

    Canvas& c = picture.canvas();
    const int32_t right = pictureWidth - 1;
    const int32_t bottom = pictureHeight - 1;

    // Top band, fading into the panel over its last rows.
    fillSolid(c, k.topBand, 0, 0, pictureWidth, topBandHeight);
    gradientFill(c, 0, topBandHeight - gradientHeight, right, topBandHeight, k.topBand, panelColour, 0);
    drawLine(c, k.topLine, 0, 0, pictureWidth, 0);
    drawLine(c, k.bottomLine, 0, bottom, pictureWidth, bottom);

    // Title, ending at about x 910.
    setFont(c, titleFont, k.title, true);
    const AnsiString& title = plat::appTitle();
    c.textOut(910 - 2 * (c.textWidth(title) / 2), 17, title);

    // Side strips.
    for (int32_t x0 : {0, pictureWidth - 1 - stripWidth}) {
        const int32_t x1 = x0 + stripWidth;
        drawLine(c, k.stripTopLine, x0, 0, x1 + 1, 0);
        fillSolid(c, k.strip, x0, 1, x1 + 1, topBandHeight + 1);
        gradientFill(c, x0, topBandHeight - gradientHeight, x1, topBandHeight, k.strip, k.stripDark, 0);
        fillSolid(c, k.stripDark, x0, topBandHeight, x1 + 1, bottom);
        drawLine(c, k.stripBottomLine, x0, bottom, x1 + 1, bottom);
    }

    // Strip edges: a lighter column outside, two darker ones inside.
    Limage edge;
    if (edge.create(1, pictureHeight)) {
        edge.fill(packColour(20, 20, 20));
        blitBlend(edge, picture, 0, 0, AddTable);
        blitBlend(edge, picture, 971, 0, AddTable);
        blitBlend(edge, picture, 8, 0, SubtractTable);
        blitBlend(edge, picture, 9, 0, SubtractTable);
        blitBlend(edge, picture, 979, 0, SubtractTable);
    }

    // Keyboard frame: dark on the top and left, light on the right.
    const int32_t w = keyboard.imageWidth();
    const int32_t h = keyboard.imageHeight();
    drawLine(c, k.frameDark, keyboardX, keyboardY - 1, keyboardX + w, keyboardY - 1);
    drawLine(c, k.frameDark, keyboardX - 1, keyboardY - 1, keyboardX - 1, keyboardY + h - 3);
    drawLine(c, k.frameLight, keyboardX + w, keyboardY, keyboardX + w, keyboardY + h - 3);

    // Menu labels and their hit rectangles.
    panelLabels.resize(0);
    panelLabels.append("Piano");
    panelLabels.append("Output");
    labelRects.resize(0);
    setFont(c, labelFont, k.text);
    int32_t x = 11;
    const int32_t y = 24;
    const int32_t lh = 11;
    for (int32_t i = 0; i <= panelLabels.top; ++i) {
        const AnsiString& label = panelLabels.at(i);
        const int32_t tw = c.textWidth(label);
        const int32_t lw = tw + 12;
        if (i > 0)
            drawLine(c, k.separator, x - 2, 24, x - 2, 36);
        c.textOut(x + lw / 2 - tw / 2, y + lh / 2 - c.textHeight(label) / 2, label);
        labelRects.append({x - 2, 18, x + lw - 1, 41});
        x += lw + 2;
    }

    // The maker's web address.
    setFont(c, labelFont, k.webAddress);
    c.textOut(125, 29 - c.textHeight(siteAddress) / 2, siteAddress);
    siteRect = {125, 24, 125 + c.textWidth(siteAddress), 35};

    // Close cross and minimise bar. Lines leave out their end point, so each
    // ends one step past its last pixel: nine pixels per diagonal, crossing
    // at (959, 29).
    drawLine(c, k.text, 955, 25, 964, 34);
    drawLine(c, k.text, 955, 33, 964, 24);
    closeRect = {952, 22, 966, 36};
    drawLine(c, k.text, 937, 33, 946, 33);
    minimiseRect = {934, 20, 948, 38};

    buildControls();
    controls_.drawAll();
    drawInstrumentDisplay();
    drawKeyAssignments();

    if (form->clientWidth() != pictureWidth || form->clientHeight() != pictureHeight) {
        form->setClientSize(pictureWidth, pictureHeight);
        form->setPosition(plat::screenWidth() / 2 - form->width() / 2, plat::screenHeight() / 2 - form->height() / 2);
    }
}

void MidiSynth::rebuildLayout()
{
    buildLayout(form);
    drawKeyboard(false);
}

void MidiSynth::drawKeyboard(bool direct)
{
    if (!drawingLive())
        return;
    if (direct) {
        keyboard.draw(&form->canvas, true, keyboardX, keyboardY);
        return;
    }
    keyboard.draw(&picture.canvas(), true, keyboardX, keyboardY);
    form->canvas.draw(0, 0, picture.surface());
}

// ============================================================== controls

void MidiSynth::buildControls()
{
    const PanelColours& k = colours_;
    ControlContext& context = controlContext();
    context.drawingEnabled = 1;
    context.targetImage = &picture;
    context.windowCanvas = form != nullptr ? &form->canvas : nullptr;
    context.accentColour = k.accent;
    context.faceColour = k.face;
    context.ledColour = k.lamp;

    // The old faders go: no drag may continue on one of them.
    activeFader() = nullptr;
    controls_.buttons.resize(0);
    controls_.faders.resize(0);

    Canvas& c = picture.canvas();
    setFont(c, labelFont, k.controlLabels);
    const int32_t labelTop = 101 - 5 - 2 * (c.textHeight("Sustain") / 2);
    auto centredLabel = [&](const AnsiString& text, int32_t centre) {
        c.textOut(centre - c.textWidth(text) / 2, labelTop, text);
    };

    centredLabel("Sustain", 375 + 56 / 2);
    controls_.addButton().setupToggleButton(375, 101, 56, 19, "", &sustainOn);

    controls_.addFader().setupFader(522, options_.whiteModel ? 102 : 101, 110, "", &voice().volume);
    centredLabel("Volume", 522 + 110 / 2 + 19);

    centredLabel("Transpose", 758);
    for (int32_t i = 0; i < 5; ++i) {
        const TransposeButton& t = transposeButtons[i];
        ScButton& b = controls_.addButton();
        b.setupPushButton(t.x, 101, t.width, 19, t.caption);
        // Each face covers the last column of the one before, so that column
        // is the later button's: a button's rectangle ends where the next
        // begins and one click presses and applies exactly one of them.
        if (i < 4)
            b.rect.Right = transposeButtons[i + 1].x - 1;
        transposeRects[i] = b.rect;
    }
}

// ============================================================== instrument display

void MidiSynth::paintDisplay(const AnsiString& label, const AnsiString& text)
{
    controlContext().faceColour = panelColour;
    paintDisplayPanel(instrumentDisplay, 37, 70, 302, 49, label, text, 1);
}

void MidiSynth::drawInstrumentDisplay()
{
    if (!drawingLive())
        return;
    Instrument& v = voice();
    const int32_t p = v.program;
    displayMessage_.clear();
    paintDisplay(familyName(p), programNumber(p) + " " + programName(p));

    const int32_t t = v.transpose;
    if (t != 0) {
        Canvas& c = picture.canvas();
        setFont(c, labelFont, colours_.transposeText);
        c.textOut(250, 77, "Transpose " + AnsiString(t > 0 ? "+" : "") + std::to_string(t));
        copyToCanvas(picture, form->canvas, instrumentDisplay.rect, 0, 0);
    }
}

// ============================================================== key labels

void MidiSynth::drawKeyAssignments()
{
    if (!drawingLive())
        return;
    Canvas& c = picture.canvas();
    const TRect r0 = keyboard.keyRect(0);
    // Inclusive rectangles: the strips above and below the keys.
    const TRect upper{keyboardX, keyboardY + r0.Top - 13, pictureWidth - keyboardX, keyboardY - 2};
    const TRect lower{keyboardX, keyboardY + r0.Bottom + 2, pictureWidth - keyboardX, pictureHeight - 2};
    fillSolid(c, panelColour, upper.Left, upper.Top, upper.Right + 1, upper.Bottom + 1);
    fillSolid(c, panelColour, lower.Left, lower.Top, lower.Right + 1, lower.Bottom + 1);

    if (options_.showKeyAssignment) {
        const int32_t shiftRow = keyMapShift / 12;
        for (int32_t m = 0; m < 3 && shiftRow >= 0 && shiftRow < 3; ++m) {
            const int32_t mx = markerX[shiftRow][m];
            if (mx == 0)
                continue;
            fillSolid(c, colours_.keyLabels, mx - 1, upper.Top, mx + 16, upper.Bottom - 1);
            setFont(c, labelFont, panelColour);
            c.textOut(mx + 2, upper.Top - 2, markerText[m]);
        }

        setFont(c, labelFont, colours_.keyLabels);
        c.setPenColour(colours_.keyLabels);
        auto centredText = [&](const AnsiString& text, int32_t cx, int32_t y0) {
            c.textOut(cx - c.textWidth(text) / 2, y0 - c.textHeight(text) / 2, text);
        };
        auto stroke = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            c.moveTo(x0, y0);
            c.lineTo(x1, y1);
        };
        for (int32_t i = 0; i < keyboard.getKeyCount(); ++i) {
            const int32_t v = keyboard.virtualKeyForKey(i);
            if (v == -1)
                continue;
            const TRect r = keyboard.keyRect(i);
            const int32_t cx = keyboardX + (r.Left + r.Right) / 2;
            if (PianoKeyboard::isWhiteKey(i)) {
                const int32_t y0 = keyboardY + r.Bottom + 7;
                const int32_t a = cx - 1;
                const int32_t b = y0 + 1;
                if (v == 16) {
                    centredText("Sh", cx, y0);
                } else if (v == 37) { // left arrow
                    stroke(a - 4, b, a, b - 4);
                    stroke(a - 4, b, a, b + 4);
                    stroke(a - 4, b, a + 5, b);
                } else if (v == 39) { // right arrow
                    stroke(a + 1, b - 3, a + 5, b + 1);
                    stroke(a + 1, b + 3, a + 4, b);
                    stroke(a - 4, b, a + 4, b);
                } else if (v == 40) { // down arrow
                    stroke(a - 3, b + 1, a + 1, b + 5);
                    stroke(a + 3, b + 1, a, b + 4);
                    stroke(a, b - 4, a, b + 4);
                } else if (const uint8_t ch = plat::keyLabelChar(v)) {
                    centredText(AnsiString(1, static_cast<char>(ch)), cx, y0);
                }
            } else {
                const int32_t y0 = keyboardY + r.Top - 8;
                if (v == 38) { // up arrow
                    stroke(cx - 3, y0 - 1, cx + 1, y0 - 5);
                    stroke(cx + 3, y0 - 1, cx, y0 - 4);
                    stroke(cx, y0 - 4, cx, y0 + 5);
                } else if (const uint8_t ch = plat::keyLabelChar(v)) {
                    centredText(AnsiString(1, static_cast<char>(ch)), cx, y0);
                }
            }
        }
    }

    copyToCanvas(picture, form->canvas, upper, 0, 0);
    copyToCanvas(picture, form->canvas, lower, 0, 0);
}
