// TPLCanvas: the device the layout engine measures and draws on. All coordinates and lengths are
// device pixels; text is placed by its top-left corner.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::print {

struct TPLFontMetrics {
    int height = 0;            // ascent plus descent
    int ascent = 0;
    int internal_leading = 0;  // height minus the em size
};

struct TPLExtent {
    int width = 0;
    int height = 0;
};

struct TPLRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Font styles as bits; bold and oblique are honoured, the others are kept for the caller.
enum : int { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrikeOut = 8 };

class TPLCanvas {
public:
    virtual ~TPLCanvas() = default;

    virtual int PixelsPerInchX() const = 0;
    virtual int PixelsPerInchY() const = 0;
    // The whole sheet and the offset of the drawable area from its edge, in pixels.
    virtual TPLExtent PhysicalPage() const = 0;
    virtual TPLExtent PhysicalOffset() const = 0;

    virtual void SelectFont(const std::string& name, int point_size, int style) = 0;
    virtual TPLFontMetrics FontMetrics() = 0;
    virtual TPLExtent TextExtent(std::string_view text) = 0;
    virtual void DrawText(int x, int y, std::string_view text) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2, int width) = 0;
    // Clips nest: each push narrows to the intersection, each pop restores the one before.
    virtual void PushClip(const TPLRect& rect) = 0;
    virtual void PopClip() = 0;

    virtual void StartDocument() = 0;
    virtual void NewPage() = 0;
    virtual void EndDocument() = 0;
    // Drops the document; never raises.
    virtual void AbortDocument() noexcept = 0;
};

}  // namespace tarvik::print
