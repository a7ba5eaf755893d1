// Splitting a text file's content into lines and a line into comma-separated fields, for the
// definition files the program ships.
#pragma once

#include <string_view>
#include <vector>

namespace tarvik::platform {

// The lines without their ends; a line ends with LF, CR-LF or a lone CR. A last line without an
// end counts; an empty content has no lines.
std::vector<std::string_view> SplitTextLines(std::string_view content);

// The fields between commas; a line without commas is one field.
std::vector<std::string_view> SplitCommaFields(std::string_view line);

}  // namespace tarvik::platform
