// The platform core (see Core.h): the forms, their timers, the message
// pass's tail, input handed to the forms and the focus debounce, written once
// for every backend.
#include "platform/core/Core.h"

#include "platform/Keys.h"
#include "platform/Time.h"

#include <algorithm>

using plat::Form;
using plat::core::FormState;

namespace {

// The state shared by the functions below. No lock guards it, so they belong on the thread that
// runs the form handlers. focusLastSeen means something only while focusEverSeen is true.
struct CoreState {
    std::vector<Form*> forms; // in creation order
    TPoint pointer;           // from the last mouse event, in screen pixels
    bool focusEverSeen = false;
    uint32_t focusLastSeen = 0; // when a window of ours last had the focus
    int32_t scale = 1;
};

CoreState& shared()
{
    // Built on first use, so a form registered while other static objects are still being
    // constructed already finds the list ready.
    static CoreState c;
    return c;
}

} // namespace

// ============================================================== FormState

void plat::core::allocatePixels(std::vector<uint8_t>& pixels, PixelSurface& surface, int32_t width, int32_t height)
{
    const int32_t pitch = surfacePitch(width);
    // The cast comes first so that the product is computed in size_t, not in 32 bits. assign
    // clears every byte and may move the buffer, so the surface has to be filled in again after
    // it. A width of 5 needs 15 bytes and gets a pitch of 16.
    pixels.assign(static_cast<size_t>(pitch) * height, 0);
    surface = {pixels.data(), width, height, pitch};
}

void Form::setClientSize(int32_t width, int32_t height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    FormState& s = state();
    // An unchanged size keeps the picture and its pending rectangles, and causes no FormPaint.
    if (width == s.surface.width && height == s.surface.height)
        return;
    if (!core::native::resizePicture(*this, width, height))
        return; // too large for memory: the window keeps its old size and picture
    // The old rectangles were clipped to the old size. They can go because the pending paint marks
    // the whole new picture dirty.
    s.paintPending = true;
    s.dirty.clear();
}

int32_t Form::clientWidth() const
{
    return state().surface.width;
}
int32_t Form::clientHeight() const
{
    return state().surface.height;
}
int32_t Form::width() const
{
    return state().surface.width * plat::core::scale();
}
int32_t Form::height() const
{
    return state().surface.height * plat::core::scale();
}
int32_t Form::pixelScale() const
{
    return plat::core::scale();
}

TPoint Form::clientToScreen(TPoint p) const
{
    const int32_t s = plat::core::scale();
    return {left() + p.X * s, top() + p.Y * s};
}

namespace {

// Rounded down, also below zero.
int32_t floorDiv(int32_t v, int32_t d)
{
    // Plain division rounds towards zero, which would put -1 / 2 at 0. Here -1 gives -((1 + 1) /
    // 2) = -1 and -3 gives -((3 + 1) / 2) = -2. d must be positive.
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

} // namespace

TPoint Form::screenToClient(TPoint p) const
{
    const int32_t s = plat::core::scale();
    // With floorDiv, a pointer one screen pixel left of the window gets X = -1 at any scale, so it
    // is never taken for column 0.
    return {floorDiv(p.X - left(), s), floorDiv(p.Y - top(), s)};
}

int32_t Form::left() const
{
    return state().left;
}
int32_t Form::top() const
{
    return state().top;
}
bool Form::visible() const
{
    return state().visible;
}

void Form::show()
{
    FormState& s = state();
    if (!s.visible) {
        // Set before FormShow runs: hide() does nothing on an invisible form, so the handler could
        // not hide it again otherwise, and a nested show() would call FormShow a second time.
        s.visible = true;
        s.paintPending = true;
        // The handler sizes and places the window before it appears.
        FormShow();
        // A form that its own FormShow hid again stays hidden and unfocused.
        if (!s.visible)
            return;
        plat::core::native::showWindow(*this);
    }
    // Outside the block above, so show() on a form that is already visible still asks for the
    // focus.
    if (plat::core::takesFocus(kind()))
        plat::core::native::takeFocus(*this, plat::core::native::FocusCause::Shown);
}

void Form::hide()
{
    FormState& s = state();
    if (!s.visible)
        return;
    // Asked before anything changes, because the answer decides whether the focus must be passed
    // on.
    const bool hadFocus = active();
    s.visible = false;
    // Stays null when this form had no focus or no other main form is visible; the focus of an
    // unrelated window is then left alone.
    Form* focusTo = nullptr;
    if (hadFocus)
        for (Form* f : plat::core::forms())
            if (f != this && f->kind() == FormKind::Main && f->visible()) {
                focusTo = f;
                break;
            }
    plat::core::native::hideWindow(*this, focusTo);
}

void Form::setFocus()
{
    if (!visible() || !plat::core::takesFocus(kind()) || active())
        return;
    plat::core::native::takeFocus(*this, plat::core::native::FocusCause::Asked);
}

void Form::close()
{
    // Starts as true, so a handler that leaves it untouched allows the close.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        hide();
}

void Form::startTimer(uint32_t intervalMs)
{
    FormState& s = state();
    // An interval of 0 means "stopped", so a request for 0 becomes 1 ms. Calling this on a running
    // timer starts its period afresh from now.
    s.timerInterval = std::max<uint32_t>(intervalMs, 1);
    s.timerDue = plat::timeGetTime() + s.timerInterval;
}

void Form::stopTimer()
{
    state().timerInterval = 0;
}

const PixelSurface* Form::surface() const
{
    return &state().surface;
}

void Form::markDirty(const TRect& r)
{
    FormState& s = state();
    // Clipped to the picture: on one 100 wide, 90..120 becomes 90..100, while 120..130 becomes
    // 120..100 and is dropped below as empty.
    TRect c{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, s.surface.width),
            std::min(r.Bottom, s.surface.height)};
    if (c.Left < c.Right && c.Top < c.Bottom)
        s.dirty.push_back(c);
}

// ============================================================== forms

void plat::core::addForm(Form& form)
{
    // Goes through state(), so the form's state must exist before it is added.
    form.state().owner = &form;
    shared().forms.push_back(&form);
}

void plat::core::removeForm(Form& form)
{
    auto& forms = shared().forms;
    forms.erase(std::remove(forms.begin(), forms.end(), &form), forms.end());
}

const std::vector<Form*>& plat::core::forms()
{
    return shared().forms;
}

// Compares addresses and never reads through the pointer, so it may be asked about a form that has
// already been deleted.
bool plat::core::isLive(const Form* form)
{
    const auto& forms = shared().forms;
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

Form* plat::core::mainForm()
{
    for (Form* f : shared().forms)
        if (f->kind() == FormKind::Main)
            return f;
    return nullptr;
}

bool plat::core::takesFocus(FormKind kind)
{
    return kind != FormKind::Popup;
}

// ============================================================== scale

int32_t plat::core::scale()
{
    return shared().scale;
}

void plat::core::setScale(int32_t s)
{
    s = std::clamp(s, minScale, maxScale);
    if (s == shared().scale)
        return;
    // Stored before the windows are rescaled, since width(), height() and the coordinate
    // conversions read it.
    shared().scale = s;
    for (Form* f : shared().forms) {
        native::rescaleWindow(*f);
        // The pictures keep their size and content; only their enlargement changes, so they are
        // presented again without a FormPaint.
        f->state().markAllDirty();
    }
}

// ============================================================== message pass

void plat::core::paint(Form& form)
{
    FormState& s = form.state();
    // Cleared before the handler, so a size change made inside FormPaint stays pending and is
    // painted in the next pass.
    s.paintPending = false;
    ++s.paints;
    form.FormPaint();
    // The handler may have ended the form's life (a window closed in it).
    if (isLive(&form))
        s.markAllDirty();
}

// Timers run first, then paints, then presentation, so what a timer draws or invalidates reaches
// the screen in the same pass.
void plat::core::finishPass(Presenter& presenter)
{
    // Each step works on a copy of the list: a handler may make or delete forms.
    const uint32_t now = plat::timeGetTime();
    std::vector<Form*> forms = shared().forms;
    for (Form* f : forms) {
        if (!isLive(f))
            continue;
        FormState& s = f->state();
        // The signed difference keeps the order right when the clock wraps: with now at 0xFFFFFFFB
        // and timerDue at 5 it is -10, not yet due.
        if (s.visible && s.timerInterval && static_cast<int32_t>(now - s.timerDue) >= 0) {
            // Set before the handler, so a startTimer or stopTimer made there stands. Missed
            // periods are not made up: with an interval of 100, due at 1000 and now 1350, there is
            // one call and the next is due at 1450. s is not touched after the call, which may
            // delete the form.
            s.timerDue = now + s.timerInterval;
            f->timerTimer();
        }
    }
    forms = shared().forms;
    for (Form* f : forms)
        if (isLive(f) && f->state().visible && f->state().paintPending)
            paint(*f);
    forms = shared().forms;
    for (Form* f : forms) {
        if (!isLive(f))
            continue;
        if (f->state().visible)
            present(*f, presenter);
        // Hidden forms lose their rectangles too; show() requests a paint, which marks everything
        // again.
        if (isLive(f))
            f->state().dirty.clear();
    }
}

void plat::core::present(Form& form, Presenter& presenter)
{
    // Runs before the dirty list is read, so anything it marks is still part of this presentation.
    presenter.prepare(form);
    FormState& st = form.state();
    const PixelSurface& picture = st.surface;
    std::vector<TRect> rects;
    rects.reserve(std::min(st.dirty.size(), mostSeparateRects));
    // Starts inside out, so the first rectangle replaces all four edges.
    TRect all{picture.width, picture.height, 0, 0};
    for (const TRect& d : st.dirty) {
        const TRect c{std::max(d.Left, 0), std::max(d.Top, 0), std::min(d.Right, picture.width),
                      std::min(d.Bottom, picture.height)};
        if (c.Left >= c.Right || c.Top >= c.Bottom)
            continue;
        all = {std::min(all.Left, c.Left), std::min(all.Top, c.Top), std::max(all.Right, c.Right),
               std::max(all.Bottom, c.Bottom)};
        rects.push_back(c);
    }
    if (rects.empty())
        return;
    // Too many pieces are replaced by their bounding box. It may include unchanged pixels, which
    // are merely shown again.
    if (rects.size() > mostSeparateRects)
        rects.assign(1, all);
    ScreenPixels screen;
    if (!presenter.screenPixels(form, screen) || screen.bits == nullptr)
        return;
    // Until the system has applied a new size the window's memory may be
    // smaller than the picture: what fits is shown.
    const int32_t s = scale();
    std::vector<TRect> shown;
    shown.reserve(rects.size());
    for (const TRect& r : rects) {
        enlarge(picture, r, s, screen);
        const TRect on = scaled(r, s);
        // The window's size is rounded down to whole enlarged pixels: 100 screen pixels at scale 3
        // count as 99.
        const TRect c{on.Left, on.Top, std::min(on.Right, screen.width / s * s),
                      std::min(on.Bottom, screen.height / s * s)};
        if (c.Left < c.Right && c.Top < c.Bottom)
            shown.push_back(c);
    }
    if (!shown.empty())
        presenter.show(form, shown);
}

// ============================================================== input

plat::ShiftState plat::core::shiftState(const Held& held)
{
    return (held.shift ? ssShift : 0) | (held.alt ? ssAlt : 0) | (held.ctrl ? ssCtrl : 0) | (held.left ? ssLeft : 0) |
           (held.right ? ssRight : 0) | (held.middle ? ssMiddle : 0);
}

// The handler may change the key: 0 suppresses FormKeyPress, another code supplies the character
// instead. The result tells the caller what the handler left.
uint16_t plat::core::keyDown(Form& form, uint16_t virtualKey, ShiftState shift, bool synthesizeKeyPress)
{
    uint16_t key = virtualKey;
    form.FormKeyDown(key, shift);
    if (synthesizeKeyPress && key != 0 && !(shift & ssAlt)) {
        // The label is the unshifted character with letters in upper case, so the A key gives 'A'
        // with or without Shift.
        char ch = static_cast<char>(plat::keyLabelChar(key));
        if (ch)
            form.FormKeyPress(ch);
    }
    return key;
}

uint16_t plat::core::keyUp(Form& form, uint16_t virtualKey, ShiftState shift)
{
    uint16_t key = virtualKey;
    form.FormKeyUp(key, shift);
    return key;
}

namespace {

// The pointer's screen position is remembered; the handlers get the
// picture's pixel under it.
TPoint pointerAt(const Form& form, int32_t x, int32_t y)
{
    // x and y are screen pixels from the window's corner. With left at 200 and scale 2, x = 31
    // stores 231 and yields picture column 15. This happens before the handler runs, so
    // lastPointer() there already gives this event's position.
    shared().pointer = {form.left() + x, form.top() + y};
    return form.screenToClient(shared().pointer);
}

} // namespace

void plat::core::mouseDown(Form& form, MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    const TPoint p = pointerAt(form, x, y);
    form.FormMouseDown(button, shift, p.X, p.Y);
}

void plat::core::mouseMove(Form& form, ShiftState shift, int32_t x, int32_t y)
{
    const TPoint p = pointerAt(form, x, y);
    form.FormMouseMove(shift, p.X, p.Y);
}

void plat::core::mouseUp(Form& form, MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    const TPoint p = pointerAt(form, x, y);
    form.FormMouseUp(button, shift, p.X, p.Y);
}

TPoint plat::core::lastPointer()
{
    return shared().pointer;
}

void plat::core::setLastPointer(TPoint screen)
{
    shared().pointer = screen;
}

// ============================================================== focus debounce

void plat::core::focusSeen(uint32_t now)
{
    shared().focusEverSeen = true;
    shared().focusLastSeen = now;
}

void plat::core::forgetFocus()
{
    shared().focusEverSeen = false;
}

// Stays true for inactiveAfterMs after the focus was last seen, which bridges the gap while it
// moves between windows. The time counts from the last call that saw the focus, not from the
// moment it was lost.
bool plat::core::appActive(uint32_t now, bool focusedNow)
{
    if (focusedNow) {
        focusSeen(now);
        return true;
    }
    const CoreState& c = shared();
    // Unsigned subtraction survives the clock's wrap: last seen at 0xFFFFFFF0 and now 0x10 makes
    // 32 ms.
    return c.focusEverSeen && now - c.focusLastSeen < inactiveAfterMs;
}

// ============================================================== waits

uint32_t plat::core::waitLimit(uint32_t now, uint32_t limit, bool focusedNow)
{
    for (const Form* f : shared().forms) {
        const FormState& s = f->state();
        // The same condition as in finishPass; a timer that would not fire there must not shorten
        // the wait.
        if (s.visible && s.timerInterval) {
            const int32_t ahead = static_cast<int32_t>(s.timerDue - now);
            // A timer due at 1040 limits a wait begun at 1000 to 40 ms; an overdue one makes it 0.
            // noWaitLimit is the largest value, so any timer undercuts it.
            limit = std::min<uint32_t>(limit, ahead > 0 ? static_cast<uint32_t>(ahead) : 0);
        }
    }
    const CoreState& c = shared();
    // The wait ends just when appActive would turn false, so the change is noticed without an
    // event.
    if (!focusedNow && c.focusEverSeen && now - c.focusLastSeen < inactiveAfterMs)
        limit = std::min<uint32_t>(limit, inactiveAfterMs - (now - c.focusLastSeen));
    return limit;
}

void plat::core::resetState()
{
    // The form list and the scale are left alone: forms still alive stay registered.
    CoreState& c = shared();
    c.pointer = {};
    c.focusEverSeen = false;
    c.focusLastSeen = 0;
}
