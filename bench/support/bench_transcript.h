// tarvik-sim's transcript as the benchmarks count it: the telegrams in and out, each with the
// bytes its frame took on the wire, and the wire a run needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::bench {

inline constexpr size_t kFraming = 3;  // start byte, length, checksum

// The bytes of a telegram's frame from its transcript text ("88 00 01 12": 4 + 3).
inline size_t FrameBytes(const std::string& hex) { return (hex.size() + 1) / 3 + kFraming; }

// Calls `visit` with each telegram of the transcript from line `from` on: the line's time in ms,
// whether the controller received it ("in") or sent it ("out"), and its bytes as text. Answers the
// number of lines.
inline size_t ForEachTelegram(const std::filesystem::path& transcript, size_t from,
                              const std::function<void(int64_t ms, bool request, const std::string& hex)>& visit) {
    std::ifstream in(transcript);
    size_t line_number = 0;
    for (std::string line; std::getline(in, line); ++line_number) {
        if (line_number < from) continue;
        const size_t what = line.find(' ') + 1;
        const bool request = line.compare(what, 3, "in ") == 0;
        if (!request && line.compare(what, 4, "out ") != 0) continue;
        visit(std::stoll(line.substr(0, what - 1)), request, line.substr(what + (request ? 3 : 4)));
    }
    return line_number;
}

inline size_t TranscriptLines(const std::filesystem::path& transcript) {
    return ForEachTelegram(transcript, SIZE_MAX, [](int64_t, bool, const std::string&) {});
}

// The wire a run needed: frame bytes, requests and flash requests, and the time span of the
// telegrams counted. "Still working" answers are left out: they go out while the flash works,
// which a reference counts as flash time already.
struct Wire {
    size_t requests = 0, flash_requests = 0, bytes = 0;
    int64_t first_ms = -1, last_ms = -1;  // times of the first and the last telegram counted
};

// The telegrams from line `from` (0-based) on, and from the first request that starts with
// `start` (upper-case hex bytes, "" for any).
inline Wire CountWire(const std::filesystem::path& transcript, size_t from, const std::string& start = "") {
    Wire wire;
    bool started = start.empty();
    ForEachTelegram(transcript, from, [&](int64_t ms, bool request, const std::string& hex) {
        if (!started) started = request && hex.compare(0, start.size(), start) == 0;
        if (!started) return;
        if (wire.first_ms < 0) wire.first_ms = ms;
        wire.last_ms = ms;
        if (!request && hex.size() == 5 && hex.compare(2, 3, " 01") == 0) return;
        wire.bytes += FrameBytes(hex);
        if (!request) return;
        ++wire.requests;
        const std::string command = hex.substr(0, 2);
        if (command == "32" || command == "12" || command == "23" || command == "33") ++wire.flash_requests;
    });
    return wire;
}

// The telegrams from line `from` on, with the UPIDs (low byte first on the wire) of the requests
// that start with `command` ("88" for every parameter read, "88 01" for reads by UPID), in order.
struct UpidWire {
    size_t requests = 0, bytes = 0;
    std::vector<int> upids;
};

inline UpidWire CountUpidRequests(const std::filesystem::path& transcript, size_t from, const std::string& command) {
    UpidWire wire;
    ForEachTelegram(transcript, from, [&](int64_t, bool request, const std::string& hex) {
        wire.bytes += FrameBytes(hex);
        if (!request) return;
        ++wire.requests;
        if (hex.compare(0, command.size(), command) == 0 && hex.size() >= 11)
            wire.upids.push_back(std::stoi(hex.substr(6, 2), nullptr, 16) | (std::stoi(hex.substr(9, 2), nullptr, 16) << 8));
    });
    return wire;
}

}  // namespace tarvik::bench
