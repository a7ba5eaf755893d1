// TFileSearch: storage names to existing native file paths.
#include "script/storage/file_search.h"

#include "platform/files.h"
#include "platform/path_lookup.h"
#include "platform/paths.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

namespace {

std::string WithDelimiter(std::string dir) {
    // An empty directory is left empty; "/opt/app" becomes "/opt/app/", so names can be appended
    // directly.
    if (!dir.empty() && !pf::IsPathDelimiter(dir.back())) dir += '/';
    return dir;
}

}  // namespace

TFileSearch::TFileSearch(const std::string& program_dir)
    : search_paths_{WithDelimiter(pf::NativePath(program_dir))} {}

bool TFileSearch::FindFile(const std::string& name, std::string& full_path) const {
    // Counted before any checks, so rejected names also count as searches.
    ++searches_;
    full_path.clear();
    // Names that are empty or contain a zero byte fail without touching the file system; the empty
    // check also makes name.front() below safe.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const auto try_path = [&full_path](const std::string& candidate) {
        std::string found = pf::FindExistingPath(candidate);
        // The lookup's result must also exist as a file, otherwise full_path stays cleared.
        if (found.empty() || !pf::FileExists(found)) return false;
        full_path = std::move(found);
        return true;
    };
    const std::string native = pf::NativePath(name);
    // A name beginning with a delimiter is tried only as given, never against the current
    // directory or the search paths.
    if (pf::IsPathDelimiter(name.front())) return try_path(native);
    if (try_path(pf::JoinPath(pf::GetCurrentDir(), native))) return true;
    // The first match wins, in the order the paths were added, after the current directory has
    // been tried.
    for (const std::string& dir : search_paths_)
        if (try_path(dir + native)) return true;
    return false;
}

void TFileSearch::AddSearchPath(const std::string& dir) { search_paths_.push_back(WithDelimiter(pf::NativePath(dir))); }

}  // namespace tarvik::script
