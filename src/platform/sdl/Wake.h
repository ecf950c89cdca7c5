#pragma once
// How a device thread of the Linux backend (MIDI input) ends the main loop's
// wait for input at once: an event of its own in SDL's queue, which the
// message pass then passes over.

namespace sdldesk {

// Ends a plat::waitForInput in progress, or the next one, at once; nothing
// while the display is down. Any thread but a real-time one: it takes a lock.
void wakeMainLoop();

} // namespace sdldesk
