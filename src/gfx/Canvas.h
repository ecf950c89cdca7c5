#pragma once
// The software canvas: pen, brush, font and a clip over the 24-bit rows of a
// PixelSurface, drawing by the rules of the Windows canvas the program was
// designed on:
//   - fills exclude the right and bottom edges (Right and Bottom one past);
//   - lines exclude their end point, and where a line passes exactly between
//     two pixels the upper (x-major) or left (y-major) one is lit, so
//     diagonals and shallow slopes land on the same pixels as there;
//   - frameRect draws with the brush colour, rectangle/polygon/ellipse are
//     outlined with the pen and filled with the brush (unless it is clear);
//   - text is placed with the top of its cell at y; height -h means an em of
//     h pixels, textHeight is ascent + descent as Windows reports them.
//
// The canvas keeps a pointer to the surface and reads its fields at every
// operation, so a window picture may change size under it. With a DirtySink
// every operation reports the rectangle it touched (clipped, Right/Bottom one
// past) so that a window presents only what changed.
#include "platform/PixelSurface.h"
#include "platform/Types.h"

#include <cstdint>

struct CachedFont;

enum class BrushStyle { Solid, Clear };

class Canvas {
  public:
    explicit Canvas(const PixelSurface* surface = nullptr, DirtySink* sink = nullptr);

    void setSurface(const PixelSurface* surface) { surface_ = surface; }
    const PixelSurface* surface() const { return surface_; }
    void setDirtySink(DirtySink* sink) { sink_ = sink; }

    // --- pen, brush, font ---
    void setPenColour(TColor colour) { penColour_ = colour; }
    TColor penColour() const { return penColour_; }
    // Giving the brush a colour makes it solid again, as on the Windows canvas.
    void setBrushColour(TColor colour)
    {
        brushColour_ = colour;
        brushStyle_ = BrushStyle::Solid;
    }
    TColor brushColour() const { return brushColour_; }
    void setBrushStyle(BrushStyle style) { brushStyle_ = style; }
    BrushStyle brushStyle() const { return brushStyle_; }

    void setFontName(const AnsiString& name);
    const AnsiString& fontName() const { return fontName_; }
    // Negative: an em of -height pixels; positive: a text cell that high.
    void setFontHeight(int32_t height);
    int32_t fontHeight() const { return fontHeight_; }
    void setFontBold(bool bold);
    bool fontBold() const { return fontBold_; }
    void setFontColour(TColor colour) { fontColour_ = colour; }
    TColor fontColour() const { return fontColour_; }
    // Opaque text fills its cell with the brush colour first (when the brush
    // is solid); transparent text leaves the background.
    void setTextTransparent(bool transparent) { textTransparent_ = transparent; }
    bool textTransparent() const { return textTransparent_; }

    // --- clip: a rectangle in the fill convention, limiting every drawing ---
    void setClipRect(const TRect& clip);
    void clearClip() { hasClip_ = false; }
    bool hasClip() const { return hasClip_; }
    const TRect& clipRect() const { return clip_; }

    // --- shapes ---
    void fillRect(const TRect& r);
    void frameRect(const TRect& r);
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    TPoint penPos() const { return {penX_, penY_}; }
    void polygon(const TPoint* points, int32_t count);
    void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void setPixel(int32_t x, int32_t y, TColor colour);
    // The colour at (x, y), or -1 outside the surface.
    TColor pixel(int32_t x, int32_t y) const;
    // Copies the whole of source with its top-left at (x, y).
    void draw(int32_t x, int32_t y, const PixelSurface& source);

    // --- text (8-bit, Windows-1252) ---
    int32_t textWidth(const AnsiString& text);
    int32_t textHeight(const AnsiString& text);
    // Leaves the pen at the end of the text, as the Windows canvas does.
    void textOut(int32_t x, int32_t y, const AnsiString& text);

  private:
    bool usable() const { return surface_ != nullptr && !surface_->isEmpty(); }
    // The drawable area: the surface, narrowed by the clip.
    TRect bounds() const;
    void fillClipped(TRect r, TColor colour);
    void plot(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, const TRect& area, TRect& touched);
    void report(const TRect& touched);
    // Between these, reports are gathered into one rectangle, so that a
    // shape made of many spans is reported once.
    void beginShape();
    void endShape();
    CachedFont* font();

    const PixelSurface* surface_;
    DirtySink* sink_;
    TColor penColour_ = 0x000000;
    TColor brushColour_ = 0xFFFFFF;
    BrushStyle brushStyle_ = BrushStyle::Solid;
    AnsiString fontName_ = "Tahoma";
    int32_t fontHeight_ = -11;
    bool fontBold_ = false;
    TColor fontColour_ = 0x000000;
    bool textTransparent_ = false;
    CachedFont* font_ = nullptr; // resolved lazily after a font change
    bool hasClip_ = false;
    TRect clip_;
    int32_t penX_ = 0;
    int32_t penY_ = 0;
    int32_t shapeDepth_ = 0;
    TRect shapeTouched_;
};
