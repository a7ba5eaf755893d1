/*
 * Checks how TPLAxisMapping::FromScale turns a double scale into a fraction p/q with a
 * power-of-two denominator, and how TPLContext maps logical coordinates with origin, offset and
 * origin shifts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "print/context.h"
#include "print/print_document.h"
#include "print/recording_canvas.h"

namespace tarvik::print {
namespace {

// q is the smallest power of two that brings p/q within 0.1% of the scale. For 1/3, 170/512 is
// 0.4% off, but 341/1024 is only 0.098% off. For 1200/2540, 121/256 is 0.046% off.
TEST(Mapping, ScaleBecomesTheSmallestPowerOfTwoFraction) {
    const struct {
        double scale;
        int64_t p, q;
    } cases[] = {
        {1.0, 1, 1}, {2.5, 5, 2}, {-1.0, -1, 1}, {0.25, 1, 4}, {1200.0 / 2540.0, 121, 256}, {1.0 / 3.0, 341, 1024},
        {1000.0, 1000, 1},
    };
    for (const auto& c : cases) {
        const TPLAxisMapping m = TPLAxisMapping::FromScale(c.scale, 0);
        EXPECT_EQ(m.p, c.p) << c.scale;
        EXPECT_EQ(m.q, c.q) << c.scale;
        EXPECT_LT(std::fabs(static_cast<double>(m.p) / static_cast<double>(m.q) - c.scale) / std::fabs(c.scale), 0.001);
    }
}

TEST(Mapping, TinyScaleStopsAtTheLargestDenominator) {
    // 3e-6 × 2^20 is about 3.15, so the denominator stops at 2^20 and p rounds to 3.
    const TPLAxisMapping m = TPLAxisMapping::FromScale(3e-6, 0);
    EXPECT_EQ(m.q, int64_t{1} << 20);
    EXPECT_EQ(m.p, 3);
}

TEST(Mapping, ZeroOrNonFiniteScaleIsRefused) {
    // 1e-9 × 2^20 rounds to p = 0, so it is refused like zero.
    for (double scale : {0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e-9}) {
        try {
            TPLAxisMapping::FromScale(scale, 0);
            ADD_FAILURE() << scale;
        } catch (const EPLError& e) {
            EXPECT_STREQ(e.what(), "TPLContext.SetMapping: invalid scale");
        }
    }
}

TEST(Mapping, CoordinatesMapWithOriginAndOffsetInSixtyFourBits) {
    auto doc = script::New<TPLDocument>();
    TRecordingCanvas canvas;
    TPLContext context(*doc, canvas);
    // A logical extent of 100 maps to 250 device units, and the offsets subtract 10 and 20:
    // MapX(100) = 250 - 10 = 240, MapY(100) = 250 - 20 = 230.
    context.SetMapping(0, 0, 100, 100, -10, -20, 250, 250);
    EXPECT_EQ(context.MapX(100), 240);
    EXPECT_EQ(context.MapY(100), 230);
    {
        // The shift adds 10 to logical x while it is in scope: 110 × 2.5 - 10 = 265. Leaving the
        // block restores the old origin.
        TPLOriginShift shift(context, 10, 0);
        EXPECT_EQ(context.MapX(100), 265);
    }
    EXPECT_EQ(context.MapX(100), 240);
    EXPECT_EQ(context.WidthToLogical(250), 100);
    // 2e9 × 2.5 = 5e9 is computed in 64 bits and clamped to the largest int rather than wrapping.
    EXPECT_EQ(context.MapWidth(2'000'000'000), std::numeric_limits<int>::max());
    EXPECT_THROW(context.SetMapping(0, 0, 0, 100, 0, 0, 250, 250), EPLError);
    EXPECT_EQ(context.MapX(100), 240);  // a refused mapping keeps the one before
}

}  // namespace
}  // namespace tarvik::print
