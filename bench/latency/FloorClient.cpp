/*
 * Turns presses and releases of one key in a bare X window into JACK note messages. The main
 * thread waits for X events and puts three-byte messages into a ring buffer; JACK's process
 * callback takes them out on its own thread and writes them to the MIDI port. The buffer has one
 * writer and one reader, so it needs no lock. The loop ends on Escape or SIGTERM.
 */
#include "FloorClient.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <sys/select.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

struct Floor {
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_ringbuffer_t* queue = nullptr;
};

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

int process(jack_nframes_t frames, void* self)
{
    auto* f = static_cast<Floor*>(self);
    void* buffer = jack_port_get_buffer(f->out, frames);
    // JACK wants the port buffer cleared in each cycle before events are written, even when there
    // is no message.
    jack_midi_clear_buffer(buffer);
    unsigned char message[3];
    while (jack_ringbuffer_read_space(f->queue) >= sizeof message) {
        jack_ringbuffer_read(f->queue, reinterpret_cast<char*>(message), sizeof message);
        jack_midi_event_write(buffer, 0, message, sizeof message);
    }
    return 0;
}

void send(Floor& f, unsigned char status, unsigned char velocity)
{
    const unsigned char message[3] = {status, 60, velocity};
    // A message goes in whole or is dropped: a partial one would shift the three-byte reads after
    // it.
    if (jack_ringbuffer_write_space(f.queue) >= sizeof message)
        jack_ringbuffer_write(f.queue, reinterpret_cast<const char*>(message), sizeof message);
}

} // namespace

int runFloorClient(const std::string& keysym)
{
    std::signal(SIGTERM, requestStop);
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    Floor f;
    f.queue = jack_ringbuffer_create(4096);
    f.client = jack_client_open("latency-floor", JackNoStartServer, nullptr);
    if (!f.client || !f.queue)
        return 1;
    f.out = jack_port_register(f.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(f.client, process, &f);
    if (!f.out || jack_activate(f.client) != 0)
        return 1;

    int screen = DefaultScreen(d);
    Window w =
        XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 240, 120, 0, BlackPixel(d, screen), WhitePixel(d, screen));
    // Xlib takes 32-bit property data as an array of long, so the id is held in a long even where
    // that is 64 bits wide.
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XStoreName(d, w, "latency floor");
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask);
    XMapWindow(d, w);
    XFlush(d);

    KeyCode play = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
    KeyCode quit = XKeysymToKeycode(d, XK_Escape);
    // Held keys repeat as release-press pairs unless the server is told not to.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(d, True, &detectable);
    int fd = ConnectionNumber(d);
    while (!stopRequested) {
        // Asked before select, because events Xlib has already read from the socket would not make
        // it readable again.
        if (!XPending(d)) {
            fd_set in;
            FD_ZERO(&in);
            FD_SET(fd, &in);
            // The loop looks at stopRequested again after at most 200 ms, even if the signal came
            // just before select.
            timeval tick{0, 200000};
            select(fd + 1, &in, nullptr, nullptr, &tick);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress && e.xkey.keycode == quit)
            break;
        if (e.type == KeyPress && e.xkey.keycode == play)
            send(f, 0x90, 100);
        else if (e.type == KeyRelease && e.xkey.keycode == play)
            send(f, 0x80, 0);
    }
    // The callback must have stopped before the ring buffer it reads is freed.
    jack_deactivate(f.client);
    jack_client_close(f.client);
    jack_ringbuffer_free(f.queue);
    XCloseDisplay(d);
    return 0;
}
