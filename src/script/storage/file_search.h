// TFileSearch: where a storage name without a scheme is looked for as a file: as it is when
// absolute, else below the current directory and then below each search path in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::script {

class TFileSearch {
public:
    // program_dir: the first search path; "/" is appended when it lacks a delimiter.
    explicit TFileSearch(const std::string& program_dir);

    // Whether a file of that name exists, and its native path. Each try matches the exact name
    // first and then ignoring case.
    bool FindFile(const std::string& name, std::string& full_path) const;
    // dir ends with its delimiter (one is appended otherwise).
    void AddSearchPath(const std::string& dir);
    const std::string& GetProgramDir() const noexcept { return search_paths_.front(); }
    // How many searches ran (each FindFile), for tests that check a name is searched once.
    uint64_t SearchCount() const noexcept { return searches_; }

private:
    std::vector<std::string> search_paths_;
    mutable uint64_t searches_ = 0;
};

}  // namespace tarvik::script
