/*
 * Converts between a curve's raw setpoints and text with one value per line. Reading splits the
 * text into lines, checks their count, and converts each line through the unit, naming the file
 * and line in any error. Writing formats each value through the unit and ends it with CR LF.
 */
#include "curves/value_file.h"

#include <cmath>

#include "platform/exception.h"
#include "platform/files.h"

namespace tarvik::curves {

namespace {

// A CR LF pair ends one line, and a lone CR or LF also ends one. A line end at the very end adds
// no empty line, but empty lines inside are kept; for example, "1\r\n\r\n2" gives "1", "" and "2".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

}  // namespace

std::vector<int64_t> ParseValueText(std::string_view text, const std::string& name, const units::TUnitInfo& unit) {
    const std::vector<std::string_view> lines = Lines(text);
    // Empty text gives no lines and fails this count check.
    if (lines.size() < 2 || lines.size() > static_cast<size_t>(kMaxFileValues))
        throw Exception("File '" + name + "': a curve needs 2 to 5000 values, one per line!");
    std::vector<int64_t> raw;
    raw.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        try {
            const double value = unit.TextToRaw(lines[i]);
            // This check keeps the value within int64_t's range, which ends near 9.22e18, before
            // the cast.
            if (!std::isfinite(value) || std::fabs(value) > 9.0e18)
                throw Exception("'" + std::string(lines[i]) + "' is out of range");
            raw.push_back(static_cast<int64_t>(value));
        } catch (const Exception& e) {
            // Rethrows the unit's or the range check's message with the file name and a line
            // number counted from 1.
            throw Exception("File '" + name + "', line " + std::to_string(i + 1) + ": " + e.Message());
        }
    }
    return raw;
}

std::vector<int64_t> ReadValueFile(const std::string& path, const units::TUnitInfo& unit) {
    return ParseValueText(platform::ReadWholeFile(path), path, unit);
}

void WriteValueFile(const std::string& path, const std::vector<int64_t>& raw, const units::TUnitInfo& unit) {
    std::string text;
    for (int64_t value : raw) text += unit.RawToText(value) + "\r\n";
    platform::WriteFileAtomically(path, text);
}

}  // namespace tarvik::curves
