// Bytes as hexadecimal text and back, as the block classes exchange them with scripts.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::scriptclasses {

// Two upper-case digits per byte.
std::string BinToHex(std::string_view bytes);
// Each pair of digits, either case, one byte. An odd length raises "HexToBin: length of string
// must be a multiple of 2"; a pair that is no hexadecimal number the integer conversion error for
// "$" and the pair ("'$G1' is not a valid integer value").
std::string HexToBin(std::string_view text);

}  // namespace tarvik::scriptclasses
