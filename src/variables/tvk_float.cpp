// Conversions between doubles and the controllers' TvkFloat bytes.
#include "variables/tvk_float.h"

#include <cmath>

#include "platform/exception.h"

namespace tarvik::variables {

double TvkFloatToDouble(const TTvkFloatBytes& b) noexcept {
    const unsigned m = b[0] | (unsigned{b[1]} << 8);
    if ((m & 0x8000) == 0) return 0.0;
    const int e = static_cast<int8_t>(b[2]);
    const double value = std::ldexp(m / 32768.0, e);
    return (b[3] & 0x80) ? -value : value;
}

TTvkFloatBytes DoubleToTvkFloat(double value) {
    if (value == 0.0) return {0, 0, 0, 0};
    if (!std::isfinite(value)) throw Exception("Value out of TvkFloat range!");
    const double magnitude = std::fabs(value);
    // frexp gives magnitude = f x 2^x with f in [0.5, 1): the largest e with 2^e <= magnitude is x - 1.
    int x = 0;
    std::frexp(magnitude, &x);
    const int e = x - 1;
    if (e < -128 || e > 127) throw Exception("Value out of TvkFloat range!");
    double f = std::ldexp(magnitude, -e) - 1.0;  // exact: a power-of-two scaling
    unsigned m = 0x8000;
    for (int k = 14; k >= 0; --k) {
        const double step = std::ldexp(1.0, k - 15);
        if (f >= step) {
            m += 1u << k;
            f -= step;
        }
    }
    return {static_cast<uint8_t>(m & 0xFF), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(static_cast<int8_t>(e)),
            static_cast<uint8_t>(value < 0 ? 0x80 : 0x00)};
}

}  // namespace tarvik::variables
