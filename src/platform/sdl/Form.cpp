// plat::Form on SDL2: a borderless window whose picture lives in memory as
// 24-bit rows. The core collects the changed rectangles; they are copied to
// the window surface once per message pass, in one update call per window
// (each update is a round trip to the display server). SDL makes a window
// only once the display is up: a form made before then gets its window when
// first shown.
#include "SdlDesktop.h"

#include "platform/Application.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstring>
#include <thread>

using plat::Form;
namespace core = plat::core;

namespace {

Uint32 windowFlags(plat::FormKind kind)
{
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    switch (kind) {
    case plat::FormKind::Main:
        break;
    case plat::FormKind::Dialog:
        flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP;
        break;
    case plat::FormKind::Popup:
        // A pop-up-menu window is never given the focus, so keys keep going
        // to the window that opened it.
        flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP;
        break;
    case plat::FormKind::Splash:
        flags |= SDL_WINDOW_SKIP_TASKBAR;
        break;
    }
    return flags;
}

} // namespace

// ============================================================== backend side

void sdldesk::realiseWindow(Form::Impl& im)
{
    if (im.window || !desktop().videoUp)
        return;
    Form* f = im.owner;
    im.window = SDL_CreateWindow(im.caption.c_str(), im.left, im.top, f->width(), f->height(), windowFlags(f->kind()));
    if (!im.window)
        return;
    im.windowId = SDL_GetWindowID(im.window);
    im.geometryPending = false;
    if (f->kind() == plat::FormKind::Main) {
        if (SDL_Surface* icon = createWindowIcon()) {
            SDL_SetWindowIcon(im.window, icon);
            SDL_FreeSurface(icon);
        }
    }
    if (im.stayOnTop)
        SDL_SetWindowAlwaysOnTop(im.window, SDL_TRUE);
    if (im.visible) {
        // The window's pixel store is new memory, and the first touch of each
        // page costs a fault: touched while the window manager maps the
        // window rather than in the first picture's copy after it.
        std::thread toucher;
        SDL_Surface* target = SDL_GetWindowSurface(im.window);
        if (target && !SDL_MUSTLOCK(target)) {
            try {
                toucher = std::thread([pixels = target->pixels, size = static_cast<size_t>(target->pitch) * target->h] {
                    std::memset(pixels, 0, size);
                });
            } catch (...) {
                // No thread: the copy touches it.
            }
        }
        SDL_ShowWindow(im.window);
        if (toucher.joinable())
            toucher.join();
        im.paintPending = true;
    }
}

void sdldesk::applyGeometry(Form::Impl& im)
{
    if (!im.geometryPending || !im.window)
        return;
    im.geometryPending = false;
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(im.window, &w, &h);
    if (w != im.owner->width() || h != im.owner->height())
        SDL_SetWindowSize(im.window, im.owner->width(), im.owner->height());
    SDL_GetWindowPosition(im.window, &x, &y);
    if (x != im.left || y != im.top)
        SDL_SetWindowPosition(im.window, im.left, im.top);
}

bool sdldesk::screenPixels(Form::Impl& im, core::ScreenPixels& screen)
{
    if (!im.window)
        return false;
    SDL_Surface* target = SDL_GetWindowSurface(im.window);
    if (!target)
        return false;
    // The window surface of an X display is 32-bit with the colour bytes in
    // the picture's own order: the core writes into it directly.
    const Uint32 f = target->format->format;
    im.throughStaging = false;
    if ((f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) && !SDL_MUSTLOCK(target)) {
        screen = {static_cast<uint8_t*>(target->pixels), target->w, target->h, target->pitch, 4};
        return true;
    }
    // Any other layout: through pixels of our own, which SDL converts.
    if (!im.staging || im.staging->w != target->w || im.staging->h != target->h) {
        if (im.staging)
            SDL_FreeSurface(im.staging);
        im.staging = nullptr;
        core::allocatePixels(im.stagingPixels, im.stagingSurface, target->w, target->h);
        im.staging = SDL_CreateRGBSurfaceWithFormatFrom(im.stagingSurface.bits, target->w, target->h, 24,
                                                        im.stagingSurface.pitch, SDL_PIXELFORMAT_BGR24);
        if (!im.staging)
            return false;
    }
    screen = {im.stagingSurface.bits, target->w, target->h, im.stagingSurface.pitch, 3};
    im.throughStaging = true;
    return true;
}

void sdldesk::showRects(Form::Impl& im, const std::vector<TRect>& rects)
{
    SDL_Surface* target = im.window ? SDL_GetWindowSurface(im.window) : nullptr;
    if (!target)
        return;
    std::vector<SDL_Rect> sdlRects;
    sdlRects.reserve(rects.size());
    for (const TRect& r : rects) {
        SDL_Rect sr{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
        if (im.throughStaging && im.staging) {
            SDL_Rect to = sr;
            SDL_BlitSurface(im.staging, &sr, target, &to);
        }
        sdlRects.push_back(sr);
    }
    SDL_UpdateWindowSurfaceRects(im.window, sdlRects.data(), static_cast<int>(sdlRects.size()));
}

void sdldesk::applyCursor(Form::Impl& im)
{
    SDL_Cursor*& c = desktop().cursors[static_cast<int>(im.cursor)];
    // Made when first needed: each is a search through the cursor themes on
    // disk, which the start of the program need not wait for.
    if (!c) {
        SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
        if (im.cursor == plat::CursorShape::HandPoint)
            shape = SDL_SYSTEM_CURSOR_HAND;
        else if (im.cursor == plat::CursorShape::SizeAll)
            shape = SDL_SYSTEM_CURSOR_SIZEALL;
        c = SDL_CreateSystemCursor(shape);
    }
    if (c && SDL_GetCursor() != c)
        SDL_SetCursor(c);
}

void sdldesk::requestFocus(Form::Impl& im)
{
    if (!im.window || !im.visible)
        return;
    im.lastFocusRequest = plat::timeGetTime();
    im.focusRequested = true;
    // Raising asks the window manager to activate the window; setting the
    // input focus as well covers a display without one.
    SDL_RaiseWindow(im.window);
    SDL_SetWindowInputFocus(im.window);
}

Form* sdldesk::formOfWindow(uint32_t windowId)
{
    if (windowId == 0)
        return nullptr;
    for (Form* f : core::forms())
        if (f->impl()->windowId == windowId)
            return f;
    return nullptr;
}

// ============================================================== plat::Form

Form::Form(FormKind kind) : kind_(kind), impl_(new Impl), state_(impl_)
{
    impl_->stayOnTop = kind == FormKind::Dialog || kind == FormKind::Popup;
    core::addForm(*this);
    setClientSize(1, 1);
    impl_->paintPending = false;
    // The window itself is made when the form is first shown, at the size
    // and place it has by then: resizing a window that exists costs the
    // display server's round trips, and a dialog never opened costs nothing.
}

Form::~Form()
{
    core::removeForm(*this);
    if (impl_->staging)
        SDL_FreeSurface(impl_->staging);
    if (impl_->window)
        SDL_DestroyWindow(impl_->window);
    delete impl_;
}

void Form::setCaption(const AnsiString& caption)
{
    impl_->caption = caption;
    if (impl_->window)
        SDL_SetWindowTitle(impl_->window, caption.c_str());
}

bool core::native::resizePicture(Form& form, int32_t width, int32_t height)
{
    Form::Impl& im = *form.impl();
    allocatePixels(im.pixels, im.surface, width, height);
    im.geometryPending = true;
    return true;
}

void core::native::rescaleWindow(Form& form)
{
    form.impl()->geometryPending = true;
}

void Form::setPosition(int32_t left, int32_t top)
{
    if (left == impl_->left && top == impl_->top)
        return;
    impl_->left = left;
    impl_->top = top;
    impl_->geometryPending = true;
}

void core::native::showWindow(Form& form)
{
    Form::Impl& im = *form.impl();
    if (!im.window) {
        sdldesk::realiseWindow(im);
        return;
    }
    // A window manager may have placed the window elsewhere while it was
    // hidden; ours goes where the program put it.
    im.geometryPending = true;
    sdldesk::applyGeometry(im);
    SDL_ShowWindow(im.window);
}

void core::native::hideWindow(Form& form, Form* focusTo)
{
    Form::Impl& im = *form.impl();
    im.focusRequested = false;
    if (im.window)
        SDL_HideWindow(im.window);
    if (focusTo)
        sdldesk::requestFocus(*focusTo->impl());
}

void core::native::takeFocus(Form& form, FocusCause cause)
{
    Form::Impl& im = *form.impl();
    // The program asks on every turn of a loop until the focus arrives; the
    // window manager needs a moment to answer, so ask again only now and then.
    if (cause == FocusCause::Asked && im.focusRequested && plat::timeGetTime() - im.lastFocusRequest < 250)
        return;
    sdldesk::requestFocus(im);
}

bool Form::active() const
{
    return impl_->window && impl_->visible && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Form::setCursor(CursorShape shape)
{
    impl_->cursor = shape;
    if (impl_->window && SDL_GetMouseFocus() == impl_->window)
        sdldesk::applyCursor(*impl_);
}

void Form::setStayOnTop(bool onTop)
{
    impl_->stayOnTop = onTop;
    if (impl_->window)
        SDL_SetWindowAlwaysOnTop(impl_->window, onTop ? SDL_TRUE : SDL_FALSE);
}
