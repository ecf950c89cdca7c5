/*
 * Turns the X events of a starting program into a handful of timestamps. begin() subscribes to new
 * children of the root window; follow() then drains events in batches and passes each to handle(),
 * which keeps one record per top-level window and settles its owner by process id. A damage event
 * leads to a look at the pixels, and the window's size decides whether a picture counts for the
 * splash or for the main window. begin() must come before follow(), since it also stores the event
 * number by which damage events are recognised.
 */
#include "StartupWatch.h"

#include "XSession.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <vector>

StartupWatch::StartupWatch(XSession& desk, int32_t mainWidth, int32_t mainHeight)
    : desk_(desk), mainWidth_(mainWidth), mainHeight_(mainHeight)
{
}

StartupWatch::~StartupWatch()
{
    ::Display* d = desk_.display();
    for (auto& [w, t] : windows_)
        if (t.damage)
            XDamageDestroy(d, t.damage);
    XSelectInput(d, desk_.root(), NoEventMask);
    XSync(d, False);
}

bool StartupWatch::begin()
{
    ::Display* d = desk_.display();
    int errorBase = 0;
    if (!XDamageQueryExtension(d, &damageEvent_, &errorBase)) {
        error_ = "the X server has no DAMAGE extension";
        return false;
    }
    int major = 1, minor = 1;
    XDamageQueryVersion(d, &major, &minor);
    XSelectInput(d, desk_.root(), SubstructureNotifyMask);
    // The round trip makes sure the server has taken the subscription before the caller launches
    // anything.
    XSync(d, False);
    return true;
}

void StartupWatch::created(const XCreateWindowEvent& e, jack_time_t at)
{
    ::Display* d = desk_.display();
    Tracked t;
    t.created = at;
    // A window manager may move the window into a frame, after which the root's subscription no
    // longer reports it, so the window's own events are selected too.
    XSelectInput(d, e.window, StructureNotifyMask);
    // This level reports only the step from undamaged to damaged; damaged() has to clear the
    // region before another event can come.
    t.damage = XDamageCreate(d, e.window, XDamageReportNonEmpty);
    t.width = e.width;
    t.height = e.height;
    windows_[e.window] = t;
}

void StartupWatch::forget(Window w)
{
    auto it = windows_.find(w);
    if (it == windows_.end())
        return;
    if (it->second.damage)
        XDamageDestroy(desk_.display(), it->second.damage);
    // The record itself stays, with its size and owner; the zero keeps the destructor and a second
    // call from destroying the handle again.
    it->second.damage = 0;
}

bool StartupWatch::isOurs(Window w, pid_t pid)
{
    auto it = windows_.find(w);
    if (it == windows_.end())
        return false;
    Tracked& t = it->second;
    if (!t.checked) {
        // The process id is set before the window is mapped; until then a
        // window stays undecided.
        pid_t owner = desk_.pidOfWindow(w);
        if (owner != 0) {
            t.checked = true;
            t.ours = owner == pid;
            // Ownership may be settled in another order than the windows were created, so the
            // earliest creation time wins.
            if (!t.ours)
                forget(w);
            else if (!times_.firstCreated || t.created < times_.firstCreated)
                times_.firstCreated = t.created;
        }
    }
    return t.ours;
}

bool StartupWatch::showsPicture(Window w)
{
    ::Display* d = desk_.display();
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < 2 || a.height < 2)
        return false;
    XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    // Every second pixel in both directions is compared with the top left one, about a quarter of
    // the picture, and the first difference ends the search.
    for (int y = 0; y < image->height && !varied; y += 2)
        for (int x = 0; x < image->width; x += 2)
            if (XGetPixel(image, x, y) != first) {
                varied = true;
                break;
            }
    XDestroyImage(image);
    return varied;
}

void StartupWatch::damaged(Window w, jack_time_t at)
{
    Tracked& t = windows_[w];
    // Cleared before the pixels are read, so that drawing done during the read raises a new event.
    if (t.damage)
        XDamageSubtract(desk_.display(), t.damage, None, None);
    if (isMainSize(t)) {
        if (!times_.mainShown && showsPicture(w)) {
            times_.mainShown = at;
            forget(w);
        }
    } else if (t.width > 1 && t.height > 1 && !times_.splashShown && showsPicture(w)) {
        times_.splashShown = at;
        // The splash animates; nothing more is needed from it.
        forget(w);
    }
}

void StartupWatch::handle(const XEvent& e, jack_time_t at, pid_t pid)
{
    if (e.type == CreateNotify) {
        if (e.xcreatewindow.parent == desk_.root() && !windows_.count(e.xcreatewindow.window))
            created(e.xcreatewindow, at);
        return;
    }
    if (e.type == damageEvent_ + XDamageNotify) {
        const auto& de = reinterpret_cast<const XDamageNotifyEvent&>(e);
        if (isOurs(de.drawable, pid))
            damaged(de.drawable, at);
        return;
    }
    if (e.type == ConfigureNotify) {
        auto it = windows_.find(e.xconfigure.window);
        if (it == windows_.end())
            return;
        // The new size is stored first because isMainSize() below judges the record.
        it->second.width = e.xconfigure.width;
        it->second.height = e.xconfigure.height;
        if (isOurs(e.xconfigure.window, pid) && isMainSize(it->second) && !times_.mainSized)
            times_.mainSized = at;
        return;
    }
    if (e.type == MapNotify) {
        Window w = e.xmap.window;
        auto it = windows_.find(w);
        if (it == windows_.end() || !isOurs(w, pid))
            return;
        if (!times_.firstMapped)
            times_.firstMapped = at;
        if (!isMainSize(it->second) && it->second.width > 1 && it->second.height > 1 && !times_.splashMapped)
            times_.splashMapped = at;
    }
}

bool StartupWatch::follow(pid_t pid, jack_time_t deadlineUs)
{
    ::Display* d = desk_.display();
    std::vector<XEvent> batch;
    while (!times_.mainShown) {
        jack_time_t now = jack_get_time();
        if (now >= deadlineUs)
            break;
        // Events already in Xlib's own queue do not make the socket readable, so the queue is
        // asked before poll().
        if (!XPending(d)) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            // Rounded up: with 400 microseconds left the division gives 0, and the added 1 keeps
            // the loop from spinning.
            int waitMs = static_cast<int>((deadlineUs - now) / 1000) + 1;
            if (poll(&p, 1, waitMs) <= 0)
                continue;
        }
        // Everything that arrived together carries the moment it arrived;
        // what handling it costs (reading pixels back) is not charged to it.
        jack_time_t at = jack_get_time();
        batch.clear();
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            batch.push_back(e);
        }
        for (const XEvent& e : batch)
            handle(e, at, pid);
    }
    return times_.mainShown != 0;
}
