// What the file-based fuzz targets share: a scratch folder removed at exit, and a storage manager
// rooted in it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "script/storage/storage_manager.h"

namespace tarvik::fuzz {

[[noreturn]] inline void Fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// The target's scratch folder; it outlives the exit handler that removes it.
inline const std::filesystem::path& WorkDir(const char* target) {
    static const std::filesystem::path* const dir = [target] {
        auto d = std::filesystem::temp_directory_path() / ("tarvik-" + std::string(target) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return new std::filesystem::path(d);
    }();
    return *dir;
}

// Never destroyed: script objects must not outlive the reference-counting machinery at exit.
inline script::TStorageManager& Manager(const char* target) {
    static script::TStorageManager* const manager = new script::TStorageManager(WorkDir(target).string());
    return *manager;
}

}  // namespace tarvik::fuzz
