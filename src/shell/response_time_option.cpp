// Reading the -ResponseTime option.
#include "shell/response_time_option.h"

#include <charconv>

namespace tarvik::shell {
namespace {

// Shorter than a telegram's round trip at the lowest baud rates, or longer than a user waits.
constexpr int32_t kShortestMs = 50;
constexpr int32_t kLongestMs = 60000;

}  // namespace

TResponseTimeChoice ChooseResponseTime(const std::string& option) {
    TResponseTimeChoice choice;
    const char* end = option.data() + option.size();
    const auto [stop, ec] = std::from_chars(option.data(), end, choice.ms);
    if (option.empty() || ec != std::errc() || stop != end || choice.ms < kShortestMs || choice.ms > kLongestMs)
        choice.error = "Error: invalid response time '" + option + "'";
    return choice;
}

}  // namespace tarvik::shell
