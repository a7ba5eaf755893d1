// Texts of a document may hold any bytes: invalid UTF-8 is read as windows-1252.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::print {

// The text as valid UTF-8: valid sequences are kept, every other byte is read as windows-1252.
std::string ToValidUtf8(std::string_view bytes);
// The number of characters of ToValidUtf8(bytes).
size_t CharacterCount(std::string_view bytes);

}  // namespace tarvik::print
