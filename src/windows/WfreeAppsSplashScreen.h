#pragma once
// The splash window: the program's title and version, pictures of the
// maker's other programs and the web address with a pulsing glow under it.
// Timed at start-up (it closes 2 s after it appeared, or 2 s after the
// pointer left the address); persistent as the about window (it stays until
// a click, a key or another window takes the focus). A click on the address
// opens the program's web page.
#include "gfx/Canvas.h"
#include "gfx/Limage.h"
#include "platform/Form.h"
#include "platform/Types.h"
#include "windows/WindowsHost.h"

#include <cstdint>
#include <memory>

// The splash's pictures: what the window shows and what that is made of.
// The form holds one; the program's start may draw one before any window
// exists and hand it over (drawSplashPictureAhead).
struct SplashPicture {
    Limage splashComposition; // the finished static picture
    Limage splashDisplay;     // the composition with the current glow
    Limage glowPicture;       // 200 x 20, a soft white spot
    TRect linkRect;           // hit area of the web address, edges included
    // The pictures of the maker's other programs, painted once.
    Limage splashPicture1;
    Limage splashPicture2;
    Limage splashPicture3;
    Limage splashPicture4;
    bool picturesPainted = false;

    // The 200 x 20 rectangle the glow animation redraws (fill convention).
    TRect glowRect() const;
};

class TFfreeAppsSplashScreen : public plat::Form {
  public:
    static constexpr int32_t designWidth = 540;
    static constexpr int32_t designHeight = 270;

    explicit TFfreeAppsSplashScreen(WindowsHost& host);

    // Composes the picture, shows the window and returns once it has closed.
    void showSplash(bool persistent);
    // Only the first half: composes and shows, without the window's loop. The
    // next showSplash carries on with this picture and this start time; the
    // program's start shows its splash this way before anything slow.
    void beginSplash(bool persistent);
    // The next timed showing shows this picture, drawn before the window
    // existed, instead of drawing its own.
    void usePictureAhead(std::unique_ptr<SplashPicture> ahead);

    // Never null; replaced only by a picture drawn ahead.
    std::unique_ptr<SplashPicture> picture = std::make_unique<SplashPicture>();

    bool persistent = false;
    bool linkHover = false;
    uint32_t hoverStart = 0;
    Canvas canvas; // the window's own picture

    void FormShow() override;
    void FormPaint() override;
    void FormKeyDown(uint16_t& key, plat::ShiftState shift) override;
    void FormMouseDown(plat::MouseButton button, plat::ShiftState shift, int32_t x, int32_t y) override;
    void FormDeactivate() override;

  private:
    WindowsHost& host_; // tells whether the main window exists yet
    bool begun = false;
    bool pictureAhead = false;
    // The painter thread is drawing the picture: nothing reads it meanwhile.
    bool composing = false;
    uint32_t shownAt = 0;

    void animateGlow();
    void updateLinkHover();
};

// Draws the timed splash's picture now, before its window exists (the
// program's start does it while the desktop's libraries load), for the
// splash's usePictureAhead.
std::unique_ptr<SplashPicture> drawSplashPictureAhead(const AnsiString& title);

// Created by the program's start-up after the selector, or before every
// other window when the splash comes first.
extern TFfreeAppsSplashScreen* FfreeAppsSplashScreen;
