// The reader script's result: "MsgArray", one dictionary per ring entry, oldest first, with
// "ID", "MsgValue", the time words "TimeLow", "TimeMidLow", "TimeMidHigh", "TimeHigh" and
// optionally "ExtArray". Checked whole before anything is taken from it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "logs/log_time.h"
#include "script/objects/object.h"

namespace tarvik::logs {

struct TRawEntry {
    int64_t id = 0;
    int64_t code = 0;
    TTimeWords time;
    std::vector<int64_t> ext;
};

inline constexpr const char* kNoValidMsgArray = "MsgReader returned no valid MsgArray";

// The entries, or none when the result is no dictionary with such an array: any element that is
// no dictionary, a missing or non-integer field, a time word outside 0 to 65535, an "ExtArray"
// that is no array of integers.
std::optional<std::vector<TRawEntry>> EntriesFromResult(const script::TSLObject* result);

}  // namespace tarvik::logs
