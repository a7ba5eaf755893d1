// Exact-then-case-insensitive lookup of paths, component by component.
#include "platform/path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"

namespace tarvik::platform {
namespace {

// lstat, so a dangling link counts as existing and is taken as named rather than replaced by a
// case-insensitive match.
bool Exists(const std::string& native) {
    struct stat info {};
    return ::lstat(native.c_str(), &info) == 0;
}

// The entry of dir whose name equals name ignoring case; "" when there is none.
std::string MatchInFolder(const std::string& dir, std::string_view name) {
    // An empty dir means the current directory. Among several matches the smallest in byte order
    // wins: for "readme", "README" beats "Readme" since 'E' sorts before 'e'.
    DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) return {};
    std::string best;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == ".." || !EqualsIgnoreCase(candidate, name)) continue;
        if (best.empty() || candidate < best) best = std::string(candidate);
    }
    ::closedir(handle);
    return best;
}

}  // namespace

std::string FindExistingPath(std::string_view path) {
    const std::string native = NativePath(path);
    if (native.empty()) return {};
    if (Exists(native)) return native;
    // Builds the answer one component at a time, trying the exact name before a case-insensitive
    // match. Example: for "Docs/Read.TXT" with only "docs/read.txt" on disk, "Docs" becomes
    // "docs/", then "Read.TXT" becomes "read.txt".
    std::string found = native.front() == '/' ? "/" : "";
    size_t start = 0;
    while (start < native.size()) {
        size_t slash = native.find('/', start);
        if (slash == std::string::npos) slash = native.size();
        const std::string_view part = std::string_view(native).substr(start, slash - start);
        start = slash + 1;
        // Empty parts, from a leading or doubled "/", add nothing.
        if (part.empty()) continue;
        std::string next = found + std::string(part);
        if (!Exists(next)) {
            // "." and ".." are never matched ignoring case; if they do not exist as written the
            // lookup fails.
            if (part == "." || part == "..") return {};
            const std::string match = MatchInFolder(found, part);
            if (match.empty()) return {};
            next = found + match;
        }
        found = std::move(next);
        if (start < native.size()) found += '/';
    }
    return found;
}

std::string PathForCreate(std::string_view path) {
    const std::string native = NativePath(path);
    // A path ending in "/" names no entry to create.
    if (native.empty() || native.back() == '/') return {};
    std::string existing = FindExistingPath(native);
    if (!existing.empty()) return existing;
    const std::string dir = ExtractFilePath(native);
    if (dir.empty()) return native;
    const std::string found_dir = FindExistingPath(dir);
    if (found_dir.empty() || !DirectoryExists(found_dir)) return {};
    return JoinPath(found_dir, ExtractFileName(native));
}

}  // namespace tarvik::platform
