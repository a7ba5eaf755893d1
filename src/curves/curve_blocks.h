// The controller's form of a curve: the 70-byte info block, the data block, and the text block
// the raw-data export writes for each curve (both blocks as hex lines).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "curves/curve_info.h"

namespace tarvik::curves {

// Little-endian, in info order; "CurveName" cut to 22 bytes and padded with 0x00. Raises the
// range message for a field that does not fit.
std::vector<uint8_t> InfoBlock(const TCurveInfo& info);
// "DataTypeSize" bytes per setpoint, little-endian two's complement; raises the range message
// for a setpoint that does not fit.
std::vector<uint8_t> DataBlock(const TCurveInfo& info, const std::vector<int64_t>& data);
// Groups of 4 bytes, each written last byte first as upper-case hex and ended by "h"; missing
// bytes of the last group are "00".
std::vector<std::string> HexLines(const std::vector<uint8_t>& block);
// The curve's lines from "@StartObject,Curve" to "@EndObject".
std::vector<std::string> TextBlock(const TCurveInfo& info, const std::vector<int64_t>& data);

}  // namespace tarvik::curves
