// TUnitInfo: the caption, offset and scale a raw controller value is shown through in one unit
// system, and the conversions between raw values and their text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::units {

struct TUnitInfo {
    std::string caption;
    double offset = 0.0;
    double scale = 1.0;  // never 0: units with scale 0 are refused when they are read

    // raw × scale + offset.
    double ToEngineering(double raw) const noexcept { return raw * scale + offset; }
    // The engineering value of raw in the general format ("1.5", "150", "0.00001", "1E-7").
    std::string RawToText(int64_t raw) const;
    // The raw value of a text: a finite number with "." as decimal point, blanks around it
    // ignored; (value − offset) ÷ scale rounded to the nearest integer, halves to the even
    // neighbour. Answered as a double so that callers check their own range before converting
    // (a value beyond every integer type is an infinity or a huge number, never a wrapped one).
    // Raises "'<text>' is not a valid floating point value" for any other text.
    double TextToRaw(std::string_view text) const;
};

}  // namespace tarvik::units
