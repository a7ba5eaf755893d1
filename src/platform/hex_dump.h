// Bytes as traces and warnings show them.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// Each byte as two upper-case digits, separated by spaces ("05 01" for the bytes 05 01).
std::string HexDump(std::string_view bytes);

}  // namespace tarvik
