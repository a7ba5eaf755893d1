// A message caption with placeholders "#index,a,format,b,c#" filled from the entry's extended
// values: "DEC" the value in decimal (signed 32-bit), "HEX" "$" and at least four upper-case hex
// digits of its low 32 bits, any other format nothing. A placeholder naming a missing value gives
// nothing; a malformed or unclosed one is copied as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::logs {

std::string FormatCaption(std::string_view caption, const std::vector<int64_t>& ext);

}  // namespace tarvik::logs
