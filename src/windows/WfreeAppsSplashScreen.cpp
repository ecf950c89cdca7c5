#include "windows/WfreeAppsSplashScreen.h"

#include "gfx/AntialiasPen.h"
#include "gfx/Blit.h"
#include "gfx/CanvasOps.h"
#include "gfx/Colour.h"
#include "gfx/Geometry.h"
#include "platform/Application.h"
#include "platform/Time.h"
#include "windows/ModalLoop.h"
#include "windows/PageLinks.h"
#include "windows/SplashPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#ifndef KELVARA_VERSION_TEXT
#define KELVARA_VERSION_TEXT "0"
#endif

TFfreeAppsSplashScreen* FfreeAppsSplashScreen = nullptr;

namespace {

constexpr int32_t w = TFfreeAppsSplashScreen::designWidth;
constexpr int32_t h = TFfreeAppsSplashScreen::designHeight;
constexpr uint32_t timedStayMs = 2000;
constexpr uint32_t frameMs = 5;
constexpr TColor black = 0x00000000;
constexpr TColor white = 0x00FFFFFF;
constexpr TColor silver = 0x00C0C0C0;
constexpr TColor addressColour = packColour(167, 213, 232);

void setFont(Canvas& c, int32_t height, bool bold, TColor colour)
{
    c.setFontName("Tahoma");
    c.setFontHeight(height);
    c.setFontBold(bold);
    c.setFontColour(colour);
    c.setTextTransparent(true);
}

// Writes text centred on the window's middle column with its top at y.
void centredText(Canvas& c, int32_t y, const AnsiString& text)
{
    c.textOut(static_cast<int32_t>(w / 2.0 - c.textWidth(text) / 2.0), y, text);
}

// Pictures are placed by their centre.
void placeCentred(Limage& picture, Limage& into, int32_t x, int32_t y, const BlendTable* blend)
{
    picture.centredSource();
    if (blend == nullptr)
        blitKeyed(picture, into, x, y, -1);
    else
        blitBlend(picture, into, x, y, *blend);
}

void makeGlowPicture(Limage& glowPicture)
{
    if (!glowPicture.create(200, 20))
        return;
    Canvas& c = glowPicture.canvas();
    gradientFill(c, 0, 0, 200, 10, black, white, 0);
    gradientFill(c, 0, 10, 200, 20, white, black, 0);
    Limage across;
    if (!across.create(200, 20))
        return;
    gradientFill(across.canvas(), 0, 0, 100, 20, black, white, 1);
    gradientFill(across.canvas(), 100, 0, 200, 20, white, black, 1);
    blitBlend(across, glowPicture, 0, 0, MultiplyTable);
}

} // namespace

TRect SplashPicture::glowRect() const
{
    const int32_t top = (linkRect.Top + linkRect.Bottom) / 2 - 10;
    return {linkRect.Left, top, linkRect.Left + 200, top + 20};
}

TFfreeAppsSplashScreen::TFfreeAppsSplashScreen(WindowsHost& host)
    : plat::Form(plat::FormKind::Splash), canvas(surface(), this), host_(host)
{
    setClientSize(designWidth, designHeight);
    setPosition((plat::screenWidth() - width()) / 2, (plat::screenHeight() - height()) / 2);
}

namespace {

void paintPictures(SplashPicture& s)
{
    if (s.picturesPainted)
        return;
    paintSplashPicture(1, s.splashPicture1);
    paintSplashPicture(2, s.splashPicture2);
    paintSplashPicture(3, s.splashPicture3);
    paintSplashPicture(4, s.splashPicture4);
    s.picturesPainted = true;
}

// The static picture into the composition and the display picture. It touches no
// window, so it may run beside the window's making and showing.
void compose(SplashPicture& s, bool persistent, const AnsiString& title)
{
    paintPictures(s);
    if (!s.splashDisplay.create(w, h) || !s.splashComposition.create(w, h))
        return;
    Limage& p = s.splashComposition;
    Canvas& c = p.canvas();

    const int32_t horizon = static_cast<int32_t>(h * 0.65);
    gradientFill(c, 0, 0, w, horizon, scaleColour(packColour(86, 79, 61), 0.8f), black, 0);
    gradientFill(c, 0, horizon, w, h, black, packColour(61, 79, 86), 0);

    Limage dots;
    if (dots.create(w, 100)) {
        dots.fill(black);
        // Two by two dots every three pixels, straight into the rows: six
        // thousand canvas fills cost milliseconds of the splash's first frame.
        constexpr uint8_t grey = 24;
        for (int32_t y = 1; y < 100; y += 3)
            for (int32_t row = y; row < std::min<int32_t>(y + 2, 100); ++row)
                for (int32_t x = 1; x < w; x += 3)
                    for (int32_t col = x; col < std::min(x + 2, w); ++col)
                        std::memset(dots.rows[row] + col * 3, grey, 3);
        blitBlend(dots, p, 0, 85, AddTable);
    }

    c.setBrushStyle(BrushStyle::Solid);
    AntialiasPen pen;
    pen.setTarget(&p).setColour(packColour(61, 79, 86));
    for (double radius : {192.0, 191.5, 191.0, 190.5})
        pen.circle(270, 300, radius, 0);
    pen.circle(270, 300, 61, 1);

    placeCentred(s.splashPicture1, p, 80, 229, nullptr);
    placeCentred(s.splashPicture2, p, 123, 168, nullptr);
    placeCentred(s.splashPicture3, p, 270, static_cast<int32_t>(135 + s.splashPicture3.height * 0.11), &SoftKeyTable);
    placeCentred(s.splashPicture4, p, 444, 185, nullptr);

    // Three tenths of the width, truncated: the double nearest 0.3 lies just
    // below it, so the exact product is just below 162, though computing it
    // in double rounds it up to 162.
    static_assert(w == 540);
    constexpr int32_t fadeWidth = 161;
    Limage fade;
    if (fade.create(fadeWidth, h)) {
        gradientFill(fade.canvas(), 0, 0, fadeWidth - 1, h - 1, white, black, 1);
        blitBlend(fade, p, w - fadeWidth, 0, MultiplyTable);
        fade.mirror();
        blitBlend(fade, p, 0, 0, MultiplyTable);
    }

    setFont(c, -17, true, packColour(232, 213, 167));
    const int32_t titleHeight = c.textHeight(title);
    centredText(c, 39 - titleHeight / 2, title);

    // The version, small under the title.
    setFont(c, -10, false, scaleColour(addressColour, 0.75f));
    centredText(c, 39 + titleHeight / 2 + 4, AnsiString("Version ") + KELVARA_VERSION_TEXT);

    c.setPenColour(black);
    for (int32_t i = 0; i <= 15; ++i) {
        c.moveTo(270 - i, 247 + i);
        c.lineTo(270 + i, 247 + i);
    }

    const AnsiString address = shownSiteAddress();
    setFont(c, -17, true, addressColour);
    const int32_t addressHeight = c.textHeight(address);
    if (persistent) {
        setFont(c, -10, false, scaleColour(addressColour, 0.75f));
        const AnsiString caption = "New versions and more music apps:";
        centredText(c, 226 - c.textHeight(caption) / 2 - 16, caption);
        setFont(c, -17, true, addressColour);
    }
    centredText(c, 226 - addressHeight / 2, address);

    s.linkRect = {static_cast<int32_t>(w / 2.0 - 100), 206, static_cast<int32_t>(w / 2.0 + 100), h - 5};
    makeGlowPicture(s.glowPicture);

    c.setBrushStyle(BrushStyle::Solid);
    for (int32_t inset = 0; inset <= 6; ++inset) {
        c.setBrushColour(inset == 1 ? silver : black);
        c.frameRect({inset, inset, w - inset, h - inset});
    }

    s.splashDisplay.assign(s.splashComposition);
}

} // namespace

std::unique_ptr<SplashPicture> drawSplashPictureAhead(const AnsiString& title)
{
    auto ahead = std::make_unique<SplashPicture>();
    compose(*ahead, false, title);
    return ahead;
}

void TFfreeAppsSplashScreen::usePictureAhead(std::unique_ptr<SplashPicture> ahead)
{
    if (!ahead)
        return;
    picture = std::move(ahead);
    pictureAhead = true;
}

void TFfreeAppsSplashScreen::animateGlow()
{
    Limage& splashDisplay = picture->splashDisplay;
    Limage& splashComposition = picture->splashComposition;
    if (!splashDisplay.isValid() || !splashComposition.isValid())
        return;
    const TRect g = picture->glowRect();
    splashDisplay.setClip(g.Left, g.Top, g.Right - 1, g.Bottom - 1);
    blitKeyed(splashComposition, splashDisplay, 0, 0, -1);
    splashDisplay.resetClip();

    const double t = static_cast<double>(plat::GetTickCount() - hoverStart);
    const double cycle = std::cos(std::numbers::pi * t / 1000.0);
    const double strength = linkHover ? 0.9 : 0.35 - 0.25 * cycle;
    const TColor tint =
        scaleColour(linkHover ? packColour(255, 234, 183) : packColour(183, 234, 255), static_cast<float>(strength));
    blitTintBlend(picture->glowPicture, splashDisplay, g.Left, g.Top, MultiplyTable, tint, AddTable);
    copyToCanvas(splashDisplay, canvas, {g.Left, g.Top, g.Right - 1, g.Bottom - 1}, 0, 0);
}

void TFfreeAppsSplashScreen::updateLinkHover()
{
    const TPoint p = screenToClient(plat::cursorPos());
    const int32_t x = p.X, y = p.Y;
    const bool over = pointInRect(x, y, picture->linkRect) && pointInRect(x, y, {0, 0, clientWidth(), clientHeight()});
    if (over != linkHover) {
        linkHover = over;
        hoverStart = plat::GetTickCount();
        setCursor(over ? plat::CursorShape::HandPoint : plat::CursorShape::Arrow);
    }
}

void TFfreeAppsSplashScreen::beginSplash(bool persistentMode)
{
    persistent = persistentMode;
    setClientSize(designWidth, designHeight);
    setPosition((plat::screenWidth() - width()) / 2, (plat::screenHeight() - height()) / 2);
    // Making and mapping the window is mostly waiting for the display server
    // and the window manager: the picture is drawn meanwhile, on a thread of
    // its own. The painter draws with a pen of its own and the glyph cache,
    // which is safe to share, so the main window's handlers may run and draw
    // during the showing; the window itself shows nothing of the picture
    // until the painter is done. The program's start has usually drawn the
    // timed picture already.
    const bool drawn = pictureAhead && !persistent;
    pictureAhead = false;
    std::thread painter;
    if (!drawn) {
        try {
            painter =
                std::thread([s = picture.get(), p = persistent, title = plat::appTitle()] { compose(*s, p, title); });
        } catch (...) {
            // No thread to be had: drawn here instead.
        }
    }
    if (!drawn && !painter.joinable())
        compose(*picture, persistent, plat::appTitle());
    composing = painter.joinable();
    show();
    if (painter.joinable())
        painter.join();
    composing = false;
    if (picture->splashDisplay.isValid())
        canvas.draw(0, 0, picture->splashDisplay.surface());
    shownAt = plat::GetTickCount();
    begun = true;
}

void TFfreeAppsSplashScreen::showSplash(bool persistentMode)
{
    // A splash begun earlier carries on: its picture is up and its time runs.
    if (!begun)
        beginSplash(persistentMode);
    begun = false;
    uint32_t start = shownAt;
    while (visible()) {
        // The glow moves on every frame: the splash wakes for it.
        modalTurn(host_, [this] { return visible(); }, {frameMs, false});
        animateGlow();
        if (linkHover)
            start = plat::GetTickCount();
        if (!persistent && plat::GetTickCount() - start > timedStayMs)
            break;
        updateLinkHover();
    }
    close();
}

void TFfreeAppsSplashScreen::FormShow()
{
    hoverStart = plat::GetTickCount();
    linkHover = false;
    setCursor(plat::CursorShape::Arrow);
}

void TFfreeAppsSplashScreen::FormPaint()
{
    if (composing || !picture->splashDisplay.isValid())
        return;
    canvas.draw(0, 0, picture->splashDisplay.surface());
    animateGlow();
}

void TFfreeAppsSplashScreen::FormKeyDown(uint16_t&, plat::ShiftState)
{
    close();
}

void TFfreeAppsSplashScreen::FormMouseDown(plat::MouseButton, plat::ShiftState, int32_t x, int32_t y)
{
    // The press itself counts as being over the address, also when the
    // pointer arrived there within the same pass.
    if (linkHover || (!composing && pointInRect(x, y, picture->linkRect)))
        openWebPage();
    close();
}

void TFfreeAppsSplashScreen::FormDeactivate()
{
    close();
}
