// A benchmark's command line: its sizes, and "--smoke" first for the small run ./test makes. A
// smoke run prints its lines as usual but exits 0 whatever the ratio: there only a run that could
// not measure (a failed load, a wrong answer) fails.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::bench {

class BenchArgs {
public:
    BenchArgs(int argc, char** argv) {
        int first = 1;
        if (argc > 1 && std::string(argv[1]) == "--smoke") smoke_ = true, first = 2;
        for (int i = first; i < argc; ++i) words_.emplace_back(argv[i]);
    }

    bool Smoke() const noexcept { return smoke_; }
    // The size given at `index`, or `full` (`small` in a smoke run) when none was given.
    size_t Size(size_t index, size_t full, size_t small) const {
        if (index >= words_.size()) return smoke_ ? small : full;
        size_t used = 0;
        const unsigned long value = std::stoul(words_[index], &used);
        if (used != words_[index].size()) throw std::runtime_error("not a size: '" + words_[index] + "'");
        return value;
    }
    // The word given at `index`, or "".
    std::string Word(size_t index) const { return index < words_.size() ? words_[index] : std::string(); }
    // The exit status of a run that measured.
    int Status(bool goal_held) const noexcept { return goal_held || smoke_ ? 0 : 1; }

private:
    bool smoke_ = false;
    std::vector<std::string> words_;
};

}  // namespace tarvik::bench
