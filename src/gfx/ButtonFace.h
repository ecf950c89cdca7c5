#pragma once
// Paints one face picture of a button: a bevelled, vertically shaded plate
// with a bold caption and, for a toggle button, an indicator lamp.
#include "gfx/Limage.h"
#include "gfx/ScControl.h"
#include "platform/Types.h"

#include <cstdint>

// Indicator states for paintButtonFace.
constexpr int32_t lampNone = -1;
constexpr int32_t lampOff = 0;
constexpr int32_t lampOn = 1;

// face must already be created at the button's size; the colours are the
// button's. A plain face (lampNone) has its caption one pixel higher.
void paintButtonFace(const ScControl& button, Limage& face, const AnsiString& caption, int32_t state);
