// The response time for tests that wait out a silent controller: long enough for any answer of
// the simulated controller on a loaded machine, short enough not to make the suite wait seconds.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::testing {

inline constexpr int32_t kShortResponseTimeMs = 500;
inline const std::string kShortResponseTimeOption = "-ResponseTime:" + std::to_string(kShortResponseTimeMs);

}  // namespace tarvik::testing
