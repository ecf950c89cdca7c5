// A long random session of the whole program on the headless backend: keys
// down and up in any order, auto-repeats, mouse buttons and moves on and off
// the windows, focus loss and return, the hot keys, the panel's buttons, the
// menus, the dialog, the about window, the instrument grid and output device
// changes. After every event the device log must show at most one sounding
// note per pitch and channel, each started by a key or a mouse button that
// is still down; at the end, with everything released, nothing may sound.
//
// The session keeps its own model of the hands (keys and buttons held, the
// window that has the pointer captured) and reads the program only as a
// user and the device see it: which windows are up, and the MIDI log.
//
// Contents
//   DeviceNotes        what each device sounds, from the MIDI log
//   Hands              the keys and buttons held, the pointer
//   StuckNoteSession   the driver (one event, then a check, then the next),
//                      the random events, where to point, the ending
#include "app/AppFixture.h"
#include "gfx/Geometry.h"
#include "platform/Application.h"
#include "platform/Keys.h"
#include "windows/Wdialog.h"
#include "windows/WfreeAppsSplashScreen.h"
#include "windows/Wselector.h"

#include <deque>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using plat::MouseButton;

constexpr uint32_t sessionSeed = 20240611;
constexpr int32_t sessionEvents = 120000;

namespace vk = plat::vk;

constexpr uint16_t vkEnter = vk::Return;
constexpr uint16_t vkEscape = plat::vk::Escape;

// Keys that play (both rows), and three that play nothing.
constexpr uint16_t noteKeys[] = {vk::Shift,
                                 'A',
                                 'Z',
                                 'S',
                                 'X',
                                 'C',
                                 'F',
                                 'V',
                                 'G',
                                 'B',
                                 'N',
                                 'J',
                                 'M',
                                 'K',
                                 vk::Comma,
                                 'L',
                                 vk::Period,
                                 vk::Slash,
                                 vk::Apostrophe,
                                 vk::Left,
                                 vk::Up,
                                 vk::Down,
                                 vk::Right,
                                 '1',
                                 'Q',
                                 '2',
                                 'W',
                                 '3',
                                 'E',
                                 'R',
                                 '5',
                                 'T',
                                 '6',
                                 'Y',
                                 'U',
                                 '8',
                                 'I',
                                 '9',
                                 'O',
                                 '0',
                                 'P',
                                 vk::LeftBracket,
                                 vk::Equals,
                                 vk::RightBracket,
                                 'D',
                                 'H',
                                 '4'};
// Space, F1, F5, F6, F7, Page Up, Page Down, Enter. Esc only where it cannot
// end the program (see closeByKey).
constexpr uint16_t hotKeys[] = {vk::Space, vk::F1, vk::F5, vk::F6, vk::F7, vk::PageUp, vk::PageDown, vkEnter};

// Who started a sounding note: the input event that was being handled.
struct Owner {
    enum Kind { Nothing, Key, Mouse } kind = Nothing;
    uint16_t key = 0;
};

std::string describe(const Owner& o)
{
    switch (o.kind) {
    case Owner::Key:
        return "key " + std::to_string(o.key);
    case Owner::Mouse:
        return "the mouse";
    case Owner::Nothing:
        break;
    }
    return "no input";
}

// The notes each device sounds, read from the MIDI log as it grows. A reset
// or a close silences the device.
class DeviceNotes {
  public:
    using Where = std::tuple<int32_t, int32_t, int32_t>; // device, channel, pitch

    // Takes in the records since the last call, crediting note-ons to `by`.
    // Returns what went wrong, or nothing.
    std::string catchUp(const Owner& by)
    {
        const std::vector<headless::MidiRecord>& log = headless::midiLog();
        std::string problem;
        for (; read_ < log.size(); ++read_) {
            const headless::MidiRecord& r = log[read_];
            if (r.op == headless::MidiOp::Reset || r.op == headless::MidiOp::Close) {
                std::erase_if(sounding_, [&](const auto& s) { return std::get<0>(s.first) == r.device; });
                continue;
            }
            if (r.op != headless::MidiOp::Short || (r.status() & 0xE0) != 0x80)
                continue;
            const Where w{r.device, r.status() & 0x0F, r.data1()};
            const bool on = (r.status() & 0xF0) == 0x90 && r.data2() != 0;
            if (!on) {
                sounding_.erase(w);
                continue;
            }
            if (sounding_.count(w) && problem.empty())
                problem = "a second note-on for pitch " + std::to_string(r.data1()) + " while it sounds";
            if (by.kind == Owner::Nothing && problem.empty())
                problem = "pitch " + std::to_string(r.data1()) + " started by no playing input";
            sounding_[w] = by;
        }
        return problem;
    }

    const std::map<Where, Owner>& sounding() const { return sounding_; }

  private:
    size_t read_ = 0;
    std::map<Where, Owner> sounding_;
};

// The user's hands: what is held, and where the pointer is.
struct Hands {
    std::set<uint16_t> keys;
    bool buttons[3] = {};          // left, right, middle
    plat::Form* capture = nullptr; // the window that took the first press
    TPoint pointer{960, 540};      // screen pixels

    bool anyButton() const { return buttons[0] || buttons[1] || buttons[2]; }
    plat::ShiftState shift() const
    {
        return (buttons[0] ? plat::ssLeft : 0) | (buttons[1] ? plat::ssRight : 0) | (buttons[2] ? plat::ssMiddle : 0);
    }
    bool holds(const Owner& o) const
    {
        if (o.kind == Owner::Key)
            return keys.count(o.key) != 0;
        if (o.kind == Owner::Mouse)
            return buttons[0] || buttons[1]; // the middle button plays nothing
        return false;
    }
};

MouseButton buttonOf(int32_t i)
{
    return i == 0 ? MouseButton::Left : i == 1 ? MouseButton::Right : MouseButton::Middle;
}
const char* buttonName(int32_t i)
{
    return i == 0 ? "left" : i == 1 ? "right" : "middle";
}

bool contains(const plat::Form* f, TPoint p)
{
    return f != nullptr && f->visible() && p.X >= f->left() && p.X < f->left() + f->clientWidth() && p.Y >= f->top() &&
           p.Y < f->top() + f->clientHeight();
}

class StuckNoteSession : public apptest::AppTest {
  protected:
    void run()
    {
        // The third device cannot be opened: choosing it leaves the port closed.
        headless::setMidiDevices({"Microsoft GS Wavetable Synth", "Loop Port", "Broken Port"});
        headless::setOpenFails(2, true);
        start();
        program->createForms();
        headless::setPumpHook([this] { pump(); });
        program->run();
        headless::setPumpHook(nullptr);
        if (!ended_ && failure_.empty())
            fail("the program ended before the session did");
    }

    // ----------------------------------------------------------- the driver

    // Called at the start of every message pass, nested loops included:
    // starts the session once the main loop runs, and ends it after a
    // failure.
    void pump()
    {
        if (++pumps_ > 40'000'000 && failure_.empty())
            fail("the session does not end");
        if (!failure_.empty()) {
            abandon();
            return;
        }
        if (!started_ && Fmain != nullptr && Fmain->visible() && program->synth.form != nullptr) {
            started_ = true;
            next();
        }
    }

    // Runs as a posted call right after the last event was handled, wherever
    // the program took its messages then: checks, then posts the next event
    // and itself after it.
    void next()
    {
        check();
        if (!failure_.empty() || ended_)
            return;
        // Keys are let go of only once the focus debounce has run out and the
        // inactive turn has come: the next event waits for that.
        const uint32_t at = headless::now() + std::max(delay(), focusJustLost_ ? 100u : 0u);
        focusJustLost_ = false;
        if (posted_ < sessionEvents)
            postRandomEvent(at);
        else
            postEnding(at);
        headless::postCall(at, [this] { next(); });
    }

    void check()
    {
        std::string problem = notes_.catchUp(lastOwner_);
        for (const auto& [where, owner] : notes_.sounding()) {
            if (!problem.empty())
                break;
            if (!hands_.holds(owner))
                problem = "pitch " + std::to_string(std::get<2>(where)) + " on device " +
                          std::to_string(std::get<0>(where)) + " sounds, but " + describe(owner) +
                          " that started it is up";
        }
        if (!problem.empty())
            fail(problem);
    }

    void fail(const std::string& problem)
    {
        std::ostringstream os;
        os << problem << " (seed " << sessionSeed << ", after event " << posted_ << ")\nlast events:\n";
        for (const std::string& e : trace_)
            os << "  " << e << "\n";
        failure_ = os.str();
    }

    // Ends the run quickly after a failure: every window closes, the loop ends.
    void abandon()
    {
        program->synth.quitRequest = true;
        for (plat::Form* f : {static_cast<plat::Form*>(Fdialog), static_cast<plat::Form*>(Fselector),
                              static_cast<plat::Form*>(FfreeAppsSplashScreen)})
            if (f != nullptr && f->visible())
                f->close();
    }

    // After the random part: let go of everything, check the silence, then
    // close whatever is open and end with Esc on the main window.
    void postEnding(uint32_t at)
    {
        if (!hands_.keys.empty()) {
            keyUp(at, *hands_.keys.begin());
            return;
        }
        for (int32_t b = 0; b < 3; ++b) {
            if (hands_.buttons[b]) {
                release(at, b);
                return;
            }
        }
        if (!silenceChecked_) {
            silenceChecked_ = true;
            for (const auto& [where, owner] : notes_.sounding()) {
                fail("pitch " + std::to_string(std::get<2>(where)) + " still sounds with everything released (" +
                     describe(owner) + " started it)");
                return;
            }
        }
        if (!plat::appIsActive()) {
            headless::postApplicationActive(at, true);
            note(at, "focus returns");
            return;
        }
        if (secondaryWindowUp()) {
            closeByKey(at);
            return;
        }
        lastOwner_ = {};
        headless::postKeyDown(at, vkEscape);
        note(at, "Esc on the main window: the end");
        ended_ = true;
    }

    // ----------------------------------------------------------- events

    void postRandomEvent(uint32_t at)
    {
        ++posted_;
        enum Act { KeyDown, KeyUp, Repeat, HotKey, CloseByKey, Move, Press, Release, FocusLoss, FocusReturn, Acts };
        double weight[Acts] = {};
        const bool active = plat::appIsActive();
        // Any key press closes a pop-up: while one is up, the mouse gets
        // more of the turns, so that its items get chosen.
        const bool popup = Fselector->visible();
        weight[KeyDown] = popup ? 2 : 18;
        weight[KeyUp] = hands_.keys.empty() ? 0 : 18;
        weight[Repeat] = hands_.keys.empty() ? 0 : popup ? 1 : 6;
        weight[HotKey] = popup ? 0.5 : 3;
        weight[CloseByKey] = secondaryWindowUp() ? 2 : 0;
        weight[Move] = 16;
        // A press while a button is held goes to the window that has the
        // pointer, which closes a pop-up: mostly let go first.
        if (hands_.buttons[0] && hands_.buttons[1] && hands_.buttons[2])
            weight[Press] = 0;
        else if (popup)
            weight[Press] = hands_.anyButton() ? 3 : 30;
        else
            weight[Press] = 12;
        weight[Release] = hands_.anyButton() ? (popup ? 25 : 12) : 0;
        weight[FocusLoss] = active ? 0.4 : 0;
        weight[FocusReturn] = active ? 0 : 4;
        std::discrete_distribution<int32_t> pick(std::begin(weight), std::end(weight));

        switch (pick(rng_)) {
        case KeyDown: {
            const uint16_t k = noteKeys[uniform(std::size(noteKeys))];
            if (hands_.keys.count(k))
                repeat(at, k);
            else
                keyDown(at, k);
            break;
        }
        case KeyUp:
            keyUp(at, heldKey());
            break;
        case Repeat: {
            const uint16_t k = heldKey();
            if (k != vkEscape)
                repeat(at, k);
            break;
        }
        case HotKey: {
            const uint16_t k = hotKeys[uniform(std::size(hotKeys))];
            if (hands_.keys.count(k))
                keyUp(at, k);
            else
                keyDown(at, k);
            break;
        }
        case CloseByKey:
            closeByKey(at);
            break;
        case Move:
            move(at, pickPoint());
            break;
        case Press: {
            int32_t b = pressWhich();
            press(at, b, !popup && chance(0.5) ? hands_.pointer : pickPoint());
            break;
        }
        case Release: {
            int32_t b = 0;
            while (!hands_.buttons[b])
                ++b;
            for (int32_t i = b + 1; i < 3; ++i)
                if (hands_.buttons[i] && chance(0.5))
                    b = i;
            if (chance(0.3))
                move(at, pickPoint());
            release(at, b);
            break;
        }
        case FocusLoss:
            lastOwner_ = {};
            headless::postApplicationActive(at, false);
            note(at, "focus lost");
            focusJustLost_ = true;
            break;
        case FocusReturn:
            lastOwner_ = {};
            headless::postApplicationActive(at, true);
            note(at, "focus returns");
            break;
        default:
            break;
        }
    }

    void keyDown(uint32_t at, uint16_t k)
    {
        hands_.keys.insert(k);
        lastOwner_ = {Owner::Key, k};
        headless::postKeyDown(at, k);
        note(at, "key down " + std::to_string(k));
    }

    void repeat(uint32_t at, uint16_t k)
    {
        lastOwner_ = {Owner::Key, k};
        headless::postKeyDown(at, k);
        note(at, "key repeat " + std::to_string(k));
    }

    void keyUp(uint32_t at, uint16_t k)
    {
        hands_.keys.erase(k);
        lastOwner_ = {Owner::Key, k};
        headless::postKeyUp(at, k);
        note(at, "key up " + std::to_string(k));
    }

    // Esc or Enter while a pop-up, the dialog or the about window is up,
    // where neither can end the program.
    void closeByKey(uint32_t at)
    {
        const uint16_t k = chance(0.5) ? vkEscape : vkEnter;
        if (hands_.keys.count(k)) {
            keyUp(at, k);
            return;
        }
        keyDown(at, k);
        keyUp(at, k);
    }

    // The window an event at screen point p reaches: the one that captured
    // the pointer while a button is held, else the topmost one under it.
    plat::Form* formAt(TPoint p) const
    {
        if (hands_.capture != nullptr)
            return hands_.capture;
        for (plat::Form* f : {static_cast<plat::Form*>(Fdialog), static_cast<plat::Form*>(Fselector),
                              static_cast<plat::Form*>(FfreeAppsSplashScreen), static_cast<plat::Form*>(Fmain)})
            if (contains(f, p))
                return f;
        return nullptr;
    }

    void move(uint32_t at, TPoint p)
    {
        hands_.pointer = p;
        plat::Form* f = formAt(p);
        if (f == nullptr)
            return; // over another program: we hear nothing of it
        lastOwner_ = {Owner::Mouse};
        headless::postMouseMove(at, f, p.X - f->left(), p.Y - f->top(), hands_.shift());
        note(at, "move to " + where(f, p));
    }

    void press(uint32_t at, int32_t b, TPoint p)
    {
        plat::Form* f = formAt(p);
        if (f == nullptr || wouldEnd(f, p))
            return;
        if (!plat::appIsActive()) {
            // A click on an inactive window activates the program first.
            headless::postApplicationActive(at, true);
            note(at, "focus returns with the click");
        }
        hands_.pointer = p;
        hands_.buttons[b] = true;
        if (hands_.capture == nullptr)
            hands_.capture = f;
        lastOwner_ = {Owner::Mouse};
        headless::postMouseDown(at, f, buttonOf(b), p.X - f->left(), p.Y - f->top(), hands_.shift());
        note(at, std::string(buttonName(b)) + " down at " + where(f, p));
    }

    void release(uint32_t at, int32_t b)
    {
        plat::Form* f = hands_.capture;
        const TPoint p = hands_.pointer;
        hands_.buttons[b] = false;
        if (!hands_.anyButton())
            hands_.capture = nullptr;
        lastOwner_ = {Owner::Mouse};
        if (f == nullptr)
            return;
        headless::postMouseUp(at, f, buttonOf(b), p.X - f->left(), p.Y - f->top(), hands_.shift());
        note(at, std::string(buttonName(b)) + " up at " + where(f, p));
    }

    // ----------------------------------------------------------- where to point

    // A screen point worth pointing at: mostly the piano keys, then the
    // panel's buttons and labels, the open pop-up's items, the dialog's
    // button, the about window, and now and then outside every window.
    TPoint pickPoint()
    {
        const MidiSynth& s = program->synth;
        const double r = real();
        if (Fselector->visible() && r < 0.75) {
            const Llist<TRect>& items = Fselector->itemRects;
            if (items.count() > 0 && chance(0.9)) {
                // The main menu's "Hot Keys..." and "About..." take the
                // keyboard: they get more of the choices.
                const bool mainMenu = Fselector->menuLook && items.count() == 7;
                const int32_t i = mainMenu && chance(0.5) ? (chance(0.5) ? 2 : 4) : uniform(items.count());
                return onForm(Fselector, centre(items.at(i)));
            }
            return onForm(Fselector, {uniform(Fselector->clientWidth()), uniform(Fselector->clientHeight())});
        }
        if (Fdialog->visible() && r < 0.6) {
            if (chance(0.4))
                return onForm(Fdialog, centre(Fdialog->buttonRects[0]));
            if (chance(0.3))
                return onForm(Fdialog, {uniform(Fdialog->clientWidth()), uniform(24)});
            return onForm(Fdialog, {uniform(Fdialog->clientWidth()), uniform(Fdialog->clientHeight())});
        }
        if (FfreeAppsSplashScreen->visible() && r < 0.5)
            return onForm(FfreeAppsSplashScreen, {uniform(FfreeAppsSplashScreen->clientWidth()),
                                                  uniform(FfreeAppsSplashScreen->clientHeight())});
        const double q = real();
        if (q < 0.55) {
            const TRect k = s.keyboard.keyRect(uniform(s.keyboard.getKeyCount()));
            return onForm(Fmain, {s.keyboardX + k.Left + uniform(k.Right - k.Left),
                                  s.keyboardY + k.Top + uniform(k.Bottom - k.Top)});
        }
        if (q < 0.62)
            return onForm(Fmain, centre(s.labelRects.at(uniform(s.labelRects.count()))));
        if (q < 0.68)
            return onForm(Fmain, centre(s.transposeRects[uniform(5)]));
        if (q < 0.72)
            return onForm(Fmain, centre(program->controls.buttons.at(0).rect)); // Sustain
        if (q < 0.745)
            return onForm(Fmain, inside(program->controls.faders.at(0).rect)); // Volume
        if (q < 0.77)
            return onForm(Fmain, inside(s.instrumentDisplay.rect));
        if (q < 0.775)
            return onForm(Fmain, centre(s.minimiseRect));
        if (q < 0.78)
            return onForm(Fmain, centre(s.siteRect));
        if (q < 0.80)
            return onForm(Fmain, {s.siteRect.Right + 1 + uniform(s.minimiseRect.Left - s.siteRect.Right - 1),
                                  uniform(60)}); // the title strip drags the window
        if (q < 0.93) {
            return onForm(Fmain, {uniform(Fmain->clientWidth()), uniform(Fmain->clientHeight())});
        }
        // Off the window: beside it, or anywhere on the screen.
        if (chance(0.5))
            return {Fmain->left() - 1 - uniform(200), Fmain->top() + uniform(Fmain->clientHeight() + 200) - 100};
        return {uniform(1920), uniform(1080)};
    }

    // ----------------------------------------------------------- helpers

    // A press on the close cross or on the main menu's "Exit" ends the
    // program: the session keeps away from both.
    bool wouldEnd(const plat::Form* f, TPoint p) const
    {
        const TPoint c{p.X - f->left(), p.Y - f->top()};
        if (f == Fmain)
            return pointInRect(c.X, c.Y, program->synth.closeRect);
        if (f == Fselector && Fselector->menuLook) {
            for (int32_t i = 0; i < Fselector->itemRects.count(); ++i)
                if (pointInRect(c.X, c.Y, Fselector->itemRects.at(i)) && Fselector->items.at(i) == "-Exit")
                    return true;
        }
        return false;
    }

    bool secondaryWindowUp() const
    {
        return Fdialog->visible() || Fselector->visible() || FfreeAppsSplashScreen->visible();
    }

    uint16_t heldKey()
    {
        auto it = hands_.keys.begin();
        std::advance(it, uniform(static_cast<int32_t>(hands_.keys.size())));
        return *it;
    }

    int32_t pressWhich()
    {
        int32_t b;
        do
            b = real() < 0.65 ? 0 : real() < 0.75 ? 1 : 2;
        while (hands_.buttons[b]);
        return b;
    }

    // Mostly a few milliseconds apart, now and then long enough for the
    // pop-up's timer, an auto-repeat or the 30 ms re-strike to pass.
    uint32_t delay()
    {
        const double r = real();
        if (r < 0.5)
            return uniform(10);
        if (r < 0.85)
            return 10 + uniform(50);
        if (r < 0.97)
            return 60 + uniform(240);
        return 300 + uniform(1200);
    }

    static TPoint centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
    TPoint inside(const TRect& r) { return {r.Left + uniform(r.Right - r.Left), r.Top + uniform(r.Bottom - r.Top)}; }
    static TPoint onForm(const plat::Form* f, TPoint client) { return {f->left() + client.X, f->top() + client.Y}; }

    static std::string where(const plat::Form* f, TPoint p)
    {
        const char* name = f == Fmain ? "main" : f == Fdialog ? "dialog" : f == Fselector ? "pop-up" : "about";
        return std::string(name) + " (" + std::to_string(p.X - f->left()) + ", " + std::to_string(p.Y - f->top()) + ")";
    }

    void note(uint32_t at, const std::string& what)
    {
        trace_.push_back("t=" + std::to_string(at) + " " + what);
        if (trace_.size() > 40)
            trace_.pop_front();
    }

    int32_t uniform(int32_t n) { return n <= 1 ? 0 : std::uniform_int_distribution<int32_t>(0, n - 1)(rng_); }
    int32_t uniform(size_t n) { return uniform(static_cast<int32_t>(n)); }
    double real() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
    bool chance(double p) { return real() < p; }

    std::mt19937 rng_{sessionSeed};
    Hands hands_;
    DeviceNotes notes_;
    Owner lastOwner_;
    std::deque<std::string> trace_;
    int32_t posted_ = 0;
    int64_t pumps_ = 0;
    bool started_ = false;
    bool focusJustLost_ = false;
    bool silenceChecked_ = false;
    bool ended_ = false;
    std::string failure_;

  public:
    const std::string& failure() const { return failure_; }
};

} // namespace

TEST_F(StuckNoteSession, NoNoteOutlivesItsKeyInALongRandomSession)
{
    run();
    EXPECT_EQ(failure(), "");
}
