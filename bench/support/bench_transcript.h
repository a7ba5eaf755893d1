// tarvik-sim's transcript as the benchmarks count it: the telegrams in and out, each with the
// bytes its frame took on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace tarvik::bench {

inline constexpr size_t kFraming = 3;  // start byte, length, checksum

// The bytes of a telegram's frame from its transcript text ("88 00 01 12": 4 + 3).
inline size_t FrameBytes(const std::string& hex) { return (hex.size() + 1) / 3 + kFraming; }

// Calls `visit` with each telegram of the transcript from line `from` on: whether the controller
// received it ("in") or sent it ("out"), and its bytes as text. Answers the number of lines.
inline size_t ForEachTelegram(const std::filesystem::path& transcript, size_t from,
                              const std::function<void(bool request, const std::string& hex)>& visit) {
    std::ifstream in(transcript);
    size_t line_number = 0;
    for (std::string line; std::getline(in, line); ++line_number) {
        if (line_number < from) continue;
        const size_t what = line.find(' ') + 1;
        const bool request = line.compare(what, 3, "in ") == 0;
        if (!request && line.compare(what, 4, "out ") != 0) continue;
        visit(request, line.substr(what + (request ? 3 : 4)));
    }
    return line_number;
}

inline size_t TranscriptLines(const std::filesystem::path& transcript) {
    return ForEachTelegram(transcript, SIZE_MAX, [](bool, const std::string&) {});
}

}  // namespace tarvik::bench
