// The controllers' 32-bit floating-point format, TvkFloat: bytes b0..b3 as received, b3 bit 7 the
// sign, b2 the exponent as a signed byte, b1:b0 a 16-bit mantissa whose bit 15 is set for every
// value but zero: value = sign x (m / 32768) x 2^e.
#pragma once

#include <array>
#include <cstdint>

namespace tarvik::variables {

using TTvkFloatBytes = std::array<uint8_t, 4>;

// A clear mantissa bit 15 is zero, whatever the other bytes hold.
double TvkFloatToDouble(const TTvkFloatBytes& bytes) noexcept;
// The mantissa is truncated, not rounded; zero gives four zero bytes. Raises "Value out of
// TvkFloat range!" for a value whose exponent leaves -128..127, and for one that is no number.
TTvkFloatBytes DoubleToTvkFloat(double value);

}  // namespace tarvik::variables
