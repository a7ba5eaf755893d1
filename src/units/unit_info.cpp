// Conversions between raw values and their engineering text.
#include "units/unit_info.h"

#include <cmath>

#include "platform/exception.h"
#include "script/objects/number_text.h"

namespace tarvik::units {

std::string TUnitInfo::RawToText(int64_t raw) const {
    return script::FormatGeneral(ToEngineering(static_cast<double>(raw)));
}

double TUnitInfo::TextToRaw(std::string_view text) const {
    std::string_view number = text;
    while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
    while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) number.remove_suffix(1);
    double value = 0.0;
    try {
        value = script::ParseReal(number);
    } catch (const Exception&) {
        script::ThrowNotReal(text);
    }
    // Ties to even: the default rounding mode of nearbyint.
    return std::nearbyint((value - offset) / scale);
}

}  // namespace tarvik::units
