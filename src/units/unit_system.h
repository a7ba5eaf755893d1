// The four unit systems values are shown in, by index, and their names.
#pragma once

#include <cstdint>

#include "app/view_settings.h"

namespace tarvik::units {

// By index, as the view configuration, the scripts and the unit tables number them.
enum class TUnitSystem : uint8_t { SI = 0, Metric = 1, English = 2, Imperial = 3 };
inline constexpr int kUnitSystemCount = 4;

// Names and indices: exact, case-sensitive; the view settings read and write the same names.
using app::StrToUnitSystem;
using app::UnitSystemToStr;

// The system of an index 0..3; raises UnitSystemToStr's error for any other.
inline TUnitSystem UnitSystemOf(int index) {
    (void)UnitSystemToStr(index);
    return static_cast<TUnitSystem>(index);
}
inline const char* UnitSystemName(TUnitSystem system) { return app::kUnitSystemNames[static_cast<int>(system)]; }

}  // namespace tarvik::units
