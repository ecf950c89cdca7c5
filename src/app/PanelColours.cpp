#include "app/PanelColours.h"

#include "gfx/Colour.h"

namespace {

// The constants each scheme starts from; index 0 is the dark scheme, 1 the
// White Model.
struct SchemeBase {
    TColor base;
    TColor strip;
    TColor face;
};

// The dark strip is a beige: red 216, green and blue 216 x 0.92 and x 0.72.
constexpr SchemeBase schemeBases[2] = {
    {packColour(78, 78, 78), packColour(216, 198, 155), packColour(88, 88, 88)},
    {packColour(248, 248, 248), packColour(208, 208, 208), packColour(216, 216, 216)},
};

constexpr TColor lightText = packColour(80, 80, 80);
constexpr TColor titleLight = packColour(196, 196, 248);
constexpr TColor accentBase = packColour(176, 176, 255);
constexpr TColor white = packColour(255, 255, 255);

} // namespace

PanelColours panelColours(bool whiteModel)
{
    const SchemeBase& s = schemeBases[whiteModel ? 1 : 0];
    PanelColours c{};
    c.base = s.base;
    c.panel = scaleColour(c.base, 0.8f);
    c.topBand = scaleColour(c.panel, 1.25f);
    c.topLine = scaleColour(c.topBand, 1.25f);
    c.bottomLine = scaleColour(c.panel, 0.8f);
    c.strip = s.strip;
    c.stripDark = scaleColour(c.strip, 0.8f);
    c.stripTopLine = scaleColour(c.strip, 1.15f);
    c.stripBottomLine = scaleColour(c.stripDark, 0.85f);
    c.title = whiteModel ? scaleColour(titleLight, 0.8f) : scaleColour(c.strip, 0.92f);
    c.text = whiteModel ? lightText : c.title;
    c.separator = scaleColour(c.text, 0.75f);
    c.controlLabels = scaleColour(c.text, 0.7f);
    // The light scheme darkens the address so it reads on the pale band.
    const float q = whiteModel ? 0.55f : 1.0f;
    const float p = whiteModel ? 0.85f : 1.0f;
    const int32_t rg = static_cast<int32_t>(176 * q);
    c.webAddress = packColour(rg, rg, static_cast<int32_t>(224 * p));
    c.frameDark = scaleColour(c.panel, 0.7f);
    c.frameLight = scaleColour(c.panel, 1.25f);
    c.accent = scaleColour(accentBase, 0.85f);
    c.transposeText = scaleColour(c.accent, 0.35f);
    c.keyLabels = scaleColour(titleLight, 0.67f);
    c.face = s.face;
    c.lamp = whiteModel ? white : scaleColour(c.accent, 1.3f);
    return c;
}
