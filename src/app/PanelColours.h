#pragma once
// The main window's two colour schemes. Each scheme fixes a handful of base
// colours; every other shade is derived from them with scaleColour, so the
// truncations of that arithmetic are part of the look.
#include "platform/Types.h"

struct PanelColours {
    TColor base;
    TColor panel; // the panel background (base x 0.8)
    TColor topBand;
    TColor topLine;
    TColor bottomLine;
    TColor strip; // the side strips
    TColor stripDark;
    TColor stripTopLine;
    TColor stripBottomLine;
    TColor title;
    TColor text;      // menu labels, close cross, minimise bar
    TColor separator; // line between the menu labels
    TColor controlLabels;
    TColor webAddress;
    TColor frameDark;  // keyboard frame, left and top
    TColor frameLight; // keyboard frame, right
    TColor accent;     // the instrument display
    TColor transposeText;
    TColor keyLabels;
    TColor face; // the controls
    TColor lamp; // a lit lamp, the fader's level marks
};

// whiteModel: the light scheme; otherwise the dark one.
PanelColours panelColours(bool whiteModel);
