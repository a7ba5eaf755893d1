// TPLContext: what a layout pass works with (document, canvas, current page and origin) and the
// mapping of document units to device pixels.
#pragma once

#include <cstdint>

#include "print/canvas.h"

namespace tarvik::print {

class TPLDocument;

// One axis of the mapping: the scale device/logical as the fraction p/q, q a power of two.
struct TPLAxisMapping {
    int64_t p = 1;
    int64_t q = 1;
    int64_t device_offset = 0;

    // Raises "TPLContext.SetMapping: invalid scale" for a scale that is 0 or not finite.
    static TPLAxisMapping FromScale(double scale, int64_t device_offset);
    int64_t Length(int64_t v) const noexcept;
    int64_t LengthToLogical(int64_t device) const noexcept;
};

class TPLContext {
public:
    TPLContext(TPLDocument& document, TPLCanvas& canvas) : document_(&document), canvas_(&canvas) {}
    virtual ~TPLContext() = default;

    TPLDocument& Document() const noexcept { return *document_; }
    void SetDocument(TPLDocument& document) noexcept { document_ = &document; }
    TPLCanvas& Canvas() const noexcept { return *canvas_; }
    int PageIndex() const noexcept { return page_; }
    void SetPageIndex(int page) noexcept { page_ = page; }

    // Window (logical origin and extent) against viewport (device origin and extent), per axis.
    void SetMapping(int64_t window_x, int64_t window_y, int64_t window_width, int64_t window_height,
                    int64_t viewport_x, int64_t viewport_y, int64_t viewport_width, int64_t viewport_height);
    const TPLAxisMapping& MappingX() const noexcept { return x_; }
    const TPLAxisMapping& MappingY() const noexcept { return y_; }

    int MapX(int64_t v) const noexcept;
    int MapY(int64_t v) const noexcept;
    int MapWidth(int64_t v) const noexcept { return Clamp(x_.Length(v)); }
    int MapHeight(int64_t v) const noexcept { return Clamp(y_.Length(v)); }
    int WidthToLogical(int64_t device) const noexcept { return Clamp(x_.LengthToLogical(device)); }
    int HeightToLogical(int64_t device) const noexcept { return Clamp(y_.LengthToLogical(device)); }

    int64_t OriginX() const noexcept { return origin_x_; }
    int64_t OriginY() const noexcept { return origin_y_; }
    void MoveOrigin(int64_t dx, int64_t dy) noexcept {
        origin_x_ += dx;
        origin_y_ += dy;
    }

    // The device rectangle of a logical one at the current origin.
    TPLRect MapRect(int64_t left, int64_t top, int64_t width, int64_t height) const noexcept;

private:
    static int Clamp(int64_t v) noexcept;

    TPLDocument* document_;
    TPLCanvas* canvas_;
    int page_ = 0;
    int64_t origin_x_ = 0;
    int64_t origin_y_ = 0;
    TPLAxisMapping x_;
    TPLAxisMapping y_;
};

// Moves a context's origin for a scope.
class TPLOriginShift {
public:
    TPLOriginShift(TPLContext& c, int64_t dx, int64_t dy) noexcept : c_(c), dx_(dx), dy_(dy) { c_.MoveOrigin(dx, dy); }
    ~TPLOriginShift() { c_.MoveOrigin(-dx_, -dy_); }
    TPLOriginShift(const TPLOriginShift&) = delete;
    TPLOriginShift& operator=(const TPLOriginShift&) = delete;

private:
    TPLContext& c_;
    int64_t dx_, dy_;
};

}  // namespace tarvik::print
