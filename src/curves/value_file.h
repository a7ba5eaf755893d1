// The text form of a curve's setpoints ("FromFile" wizards, export and import): one value per
// line in the y unit's display format, lines ended by CR LF; CR and LF alone are read too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "units/unit_info.h"

namespace tarvik::curves {

inline constexpr int kMaxFileValues = 5000;

// The raw values of the lines. Raises "File '<name>': a curve needs 2 to 5000 values, one per
// line!" for any other count, "File '<name>', line <n>: <reason>" for a line that is no value.
std::vector<int64_t> ParseValueText(std::string_view text, const std::string& name, const units::TUnitInfo& unit);
// The same from a file; a file that cannot be read raises its error.
std::vector<int64_t> ReadValueFile(const std::string& path, const units::TUnitInfo& unit);
// The values as texts, one per line, written atomically.
void WriteValueFile(const std::string& path, const std::vector<int64_t>& raw, const units::TUnitInfo& unit);

}  // namespace tarvik::curves
