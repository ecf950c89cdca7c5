#pragma once
// What the files of the SDL backend share: the window record behind every
// plat::Form, the list of forms, and the few desktop-wide facts (is the
// display up, which cursors exist, which mouse buttons are down).
#include "platform/Form.h"
#include "platform/PixelSurface.h"
#include "platform/Types.h"
#include "platform/core/Core.h"

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct plat::Form::Impl : plat::core::FormState {
    SDL_Window* window = nullptr; // null until the display is up
    uint32_t windowId = 0;
    uint32_t lastFocusRequest = 0;
    bool focusRequested = false;

    std::vector<uint8_t> pixels;
    // The window's pixels on a display whose surface is not 32-bit: the core
    // writes here and SDL converts (null on an ordinary X display).
    std::vector<uint8_t> stagingPixels;
    PixelSurface stagingSurface;
    SDL_Surface* staging = nullptr; // borrows stagingPixels
    bool throughStaging = false;    // this pass's pixels went there
    // Size and position are handed to the window once per message pass (or
    // when it is shown): a layout sets both, and the window should never be
    // seen with one and not the other.
    bool geometryPending = false;
};

namespace sdldesk {

struct Desktop {
    bool videoUp = false;
    SDL_Cursor* cursors[3] = {}; // by CursorShape
    uint32_t buttons = 0;        // ssLeft | ssRight | ssMiddle, as the events said
    uint32_t lastMinimise = 0;
    bool minimiseAsked = false;
    std::thread loader;    // opens SDL while the program draws its first picture
    double desktopDpi = 0; // what the desktop asks for; 0: not yet known
};

Desktop& desktop();

// SDL's subsystem bookkeeping is not thread-safe, and the synthesiser brings
// audio up on its own thread: every SDL_InitSubSystem/QuitSubSystem call
// holds this lock.
std::mutex& sdlInitLock();

// Opens the SDL library, once; false when it is not there. Any SDL call
// opens it too.
bool loadSdl();

// SDL's hints and its quiet log, set once before any SDL subsystem starts,
// on whichever thread starts one first.
void prepareSdl();

plat::Form* formOfWindow(uint32_t windowId);
// Creates the form's window if the display is up and it has none yet, and
// shows it if the form is visible (asking for no focus).
void realiseWindow(plat::Form::Impl& im);
// Hands a changed size or position to the window.
void applyGeometry(plat::Form::Impl& im);
// The present pass's two steps: where the core writes the window's pixels,
// and showing rectangles of them (one update call, a round trip).
bool screenPixels(plat::Form::Impl& im, plat::core::ScreenPixels& screen);
void showRects(plat::Form::Impl& im, const std::vector<TRect>& rects);
void applyCursor(plat::Form::Impl& im);
void requestFocus(plat::Form::Impl& im);

// An X error about a window that is already gone ends nothing.
void tolerateDisplayErrors();

// The pointer's position on the screen as the display server has it now;
// false where that cannot be asked (then the last mouse event is the answer).
bool queryPointer(SDL_Window* anyWindow, TPoint& where);

// The DPI the desktop asks programs to draw at: GDK_SCALE times 96 where
// that is set, else the X resource Xft.dpi, else 96. Opens a connection of
// its own, so it may run before SDL's video starts.
double desktopDpi();

// The main window's icon, drawn in code.
SDL_Surface* createWindowIcon();

} // namespace sdldesk
