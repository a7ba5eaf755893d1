// The wire a run of tarvik-sim needed, from its transcript: frame bytes, requests and flash
// requests, and the time span of the lines counted. "Still working" answers are left out: they go
// out while the flash works, which a reference counts as flash time already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace tarvik::bench {

struct Wire {
    size_t requests = 0, flash_requests = 0, bytes = 0;
    int64_t first_ms = -1, last_ms = -1;  // times of the first and the last line counted
};

// The telegrams of the transcript from line `from` (0-based) on, and from the first request that
// starts with `start` (upper-case hex bytes, "" for any).
inline Wire CountWire(const std::string& transcript, size_t from, const std::string& start = "") {
    constexpr size_t kFraming = 3;  // start byte, length, checksum
    std::ifstream in(transcript);
    Wire wire;
    size_t line_number = 0;
    bool started = start.empty();
    for (std::string line; std::getline(in, line); ++line_number) {
        if (line_number < from) continue;
        const size_t what = line.find(' ') + 1;
        const bool request = line.compare(what, 3, "in ") == 0;
        if (!request && line.compare(what, 4, "out ") != 0) continue;
        const size_t first = what + (request ? 3 : 4);
        if (!started) started = request && line.compare(first, start.size(), start) == 0;
        if (!started) continue;
        const int64_t ms = std::stoll(line.substr(0, what - 1));
        if (wire.first_ms < 0) wire.first_ms = ms;
        wire.last_ms = ms;
        if (!request && line.compare(first + 2, 3, " 01") == 0 && line.size() == first + 5) continue;
        wire.bytes += (line.size() - first + 1) / 3 + kFraming;
        if (!request) continue;
        ++wire.requests;
        const std::string command = line.substr(first, 2);
        if (command == "32" || command == "12" || command == "23" || command == "33") ++wire.flash_requests;
    }
    return wire;
}

}  // namespace tarvik::bench
