/*
 * Turns document lengths into device pixels. Each axis keeps its scale as a fraction p/q with q a
 * power of two, found by FromScale, plus a device offset that SetMapping derives so the window
 * origin lands on the viewport origin. MapX and MapY add the context's origin before scaling, and
 * every result is saturated to int.
 */
#include "print/context.h"

#include <cmath>
#include <limits>

#include "print/objects.h"

namespace tarvik::print {
namespace {

constexpr int64_t kLargestDenominator = int64_t{1} << 20;

// Rounds a / b to the nearest integer, halves away from zero; b is not 0.
int64_t DivRound(int64_t a, int64_t b) noexcept {
    if (b < 0) a = -a, b = -b;
    // Rounds on magnitudes so halves go away from zero for both signs: 7/2 gives 4 and -7/2 gives
    // -4.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

}  // namespace

TPLAxisMapping TPLAxisMapping::FromScale(double scale, int64_t device_offset) {
    if (!std::isfinite(scale) || scale == 0) throw EPLError("TPLContext.SetMapping: invalid scale");
    TPLAxisMapping best;
    double best_error = std::numeric_limits<double>::infinity();
    // Doubles q and keeps the nonzero p with the smallest relative error, stopping once the error
    // is under 0.001; a scale of 0.3 ends at q = 1024, p = 307.
    for (int64_t q = 1; q <= kLargestDenominator; q *= 2) {
        const double p = std::round(static_cast<double>(q) * scale);
        if (std::fabs(p) > 1e15) break;
        const double error = std::fabs(p / static_cast<double>(q) - scale) / std::fabs(scale);
        if (p != 0 && error < best_error) {
            best_error = error;
            best.p = static_cast<int64_t>(p);
            best.q = q;
        }
        if (error < 0.001) break;
    }
    // A scale too small for any fraction up to the largest denominator cannot map back.
    if (best_error == std::numeric_limits<double>::infinity()) throw EPLError("TPLContext.SetMapping: invalid scale");
    best.device_offset = device_offset;
    return best;
}

int64_t TPLAxisMapping::Length(int64_t v) const noexcept { return DivRound(v * p, q); }
int64_t TPLAxisMapping::LengthToLogical(int64_t device) const noexcept { return DivRound(device * q, p); }

void TPLContext::SetMapping(int64_t window_x, int64_t window_y, int64_t window_width, int64_t window_height,
                            int64_t viewport_x, int64_t viewport_y, int64_t viewport_width, int64_t viewport_height) {
    const auto scale = [](int64_t device, int64_t logical) {
        return logical == 0 ? 0.0 : static_cast<double>(device) / static_cast<double>(logical);
    };
    TPLAxisMapping x = TPLAxisMapping::FromScale(scale(viewport_width, window_width), 0);
    TPLAxisMapping y = TPLAxisMapping::FromScale(scale(viewport_height, window_height), 0);
    // Chosen so the window origin maps onto the viewport origin: window_x 100, scale 2 and
    // viewport_x 50 give an offset of -150, and Length(100) - 150 = 50.
    x.device_offset = viewport_x - x.Length(window_x);
    y.device_offset = viewport_y - y.Length(window_y);
    // Both axes are built before either is stored, so a rejected scale, including one from a zero
    // window extent, leaves the previous mapping in place.
    x_ = x;
    y_ = y;
}

int TPLContext::Clamp(int64_t v) noexcept {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int TPLContext::MapX(int64_t v) const noexcept { return Clamp(x_.Length(v + origin_x_) + x_.device_offset); }
int TPLContext::MapY(int64_t v) const noexcept { return Clamp(y_.Length(v + origin_y_) + y_.device_offset); }

TPLRect TPLContext::MapRect(int64_t left, int64_t top, int64_t width, int64_t height) const noexcept {
    // Maps the far edges instead of scaling width and height, so rectangles sharing an edge share
    // its rounded pixel.
    return {MapX(left), MapY(top), MapX(left + width), MapY(top + height)};
}

}  // namespace tarvik::print
