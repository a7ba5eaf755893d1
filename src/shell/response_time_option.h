// The -ResponseTime:MS option: how long the Talk server waits for a controller's answer, for slow
// links (and for tests that wait out silent controllers).
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::shell {

struct TResponseTimeChoice {
    int32_t ms = 0;     // valid when `error` is empty
    std::string error;  // "Error: invalid response time '…'" for no integer from 50 to 60000
};

TResponseTimeChoice ChooseResponseTime(const std::string& option);

}  // namespace tarvik::shell
