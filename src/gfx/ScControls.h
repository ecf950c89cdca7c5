#pragma once
// The drawn controls of one window and the routing of its mouse events to
// them. A routine that changes a model value returns that value's address,
// so the owner can tell what changed without the controls calling it.
#include "base/Llist.h"
#include "gfx/ScButton.h"
#include "gfx/ScFader.h"

#include <cstdint>

struct ScControls {
    Llist<ScButton> buttons; // earlier buttons win a hit
    Llist<ScFader> faders;

    ScControls() = default;
    ScControls(const ScControls&) = default;
    ScControls& operator=(const ScControls&) = default;
    // Forgets the active fader when it is one of ours.
    ~ScControls();

    // Appends a copy and returns the list's element: set it up through that.
    ScButton& addButton(const ScButton& button = ScButton());
    ScFader& addFader(const ScFader& fader = ScFader());

    void drawAll();
    // Redraws the controls bound to address (after the owner changed it).
    void redrawBound(const void* address);

    // The address of the value changed, or null (also for a plain button).
    void* mouseDown(int32_t x, int32_t y);
    void* mouseDrag(int32_t x, int32_t y);
    void mouseUp();
};
