// Tree name compatibility and the description file search.
#include "modules/tree_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>

#include "platform/text_format.h"
#include "platform/wildcard.h"

namespace tarvik::modules {
namespace {

struct TVersionField {
    unsigned major = 0;
    unsigned minor = 0;
};

// Splits at every "_" and keeps empty fields, so "A__B" gives "A", "", "B"; a name without "_"
// gives one field holding the whole name.
std::vector<std::string_view> Fields(std::string_view name) {
    std::vector<std::string_view> fields;
    size_t from = 0;
    for (;;) {
        const size_t bar = name.find('_', from);
        fields.push_back(name.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) return fields;
        from = bar + 1;
    }
}

// True only when the whole text is decimal digits whose value fits in unsigned; trailing
// characters or an overflow make it false.
bool ParseNumber(std::string_view text, unsigned& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "V3S2": one character, the major number, "S", the minor number.
std::optional<TVersionField> ParseVersionField(std::string_view field) {
    // Four is the least for one leading character, a digit, "S" and a digit; the leading character
    // is skipped unchecked, so "X3S2" reads like "V3S2".
    if (field.size() < 4) return std::nullopt;
    const std::string_view rest = field.substr(1);
    // The first "S" or "s" after the leading character splits the numbers: "V3S2" gives major 3,
    // minor 2, and "V3S" fails because its minor is empty.
    const size_t s = rest.find_first_of("Ss");
    if (s == std::string_view::npos) return std::nullopt;
    TVersionField v;
    if (!ParseNumber(rest.substr(0, s), v.major) || !ParseNumber(rest.substr(s + 1), v.minor)) return std::nullopt;
    return v;
}

}  // namespace

// Example: "ABC_x_V3S2" against "ABC_y_V3S1" has equal first fields and majors 3, so it is
// compatible and newer because 2 > 1. Identical names return before any parsing, so they match
// even when malformed, with newer false.
TTreeMatch CompareTreeNames(std::string_view source, std::string_view destination) {
    if (source == destination) return {true, false};
    const auto a = Fields(source);
    const auto b = Fields(destination);
    // Fields after the third are never looked at.
    if (a.size() < 3 || b.size() < 3 || a[0] != b[0]) return {};
    const auto va = ParseVersionField(a[2]);
    const auto vb = ParseVersionField(b[2]);
    if (!va || !vb || va->major != vb->major) return {};
    return {true, va->minor > vb->minor};
}

// Cuts at the last slash of either kind, so "a/b\c.IN2" gives "c.IN2"; a path ending in a
// separator gives an empty name.
std::string FileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// Depth-first, entries sorted by their upper-cased names, files of a folder before its subfolders
// so that the nearest match wins and the order never depends on the file system.
bool Walk(const std::filesystem::path& dir, const std::string& pattern, std::string& found) {
    namespace fs = std::filesystem;
    // An iteration error ends the loop without raising, so an unreadable folder contributes only
    // the entries read before the error.
    std::error_code ec;
    std::vector<std::pair<std::string, fs::directory_entry>> files, folders;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const std::string name = it->path().filename().string();
        // An entry whose type cannot be read is neither folder nor regular file and is skipped.
        if (it->is_directory(type_ec)) folders.emplace_back(UpperCase(name), *it);
        else if (it->is_regular_file(type_ec)) files.emplace_back(UpperCase(name), *it);
    }
    auto by_name = [](const auto& x, const auto& y) { return x.first < y.first; };
    std::sort(files.begin(), files.end(), by_name);
    std::sort(folders.begin(), folders.end(), by_name);
    for (const auto& [name, entry] : files) {
        if (platform::MatchesWildcard(pattern, entry.path().filename().string())) {
            found = entry.path().string();
            return true;
        }
    }
    for (const auto& [name, entry] : folders)
        if (Walk(entry.path(), pattern, found)) return true;
    return false;
}

}  // namespace

TDescriptionFile FindDescriptionFile(const std::string& firmware_dir, std::string_view tree_name) {
    TDescriptionFile result;
    // Wildcard characters or separators in the name would change what the pattern matches, so such
    // a name gets an empty path and exact false.
    if (tree_name.empty() || tree_name.find_first_of("*?/\\") != std::string_view::npos) return result;
    // The whole tree is searched for the exact name before any substitute, so an exact file deep
    // in a subfolder beats a substitute at the top.
    if (Walk(firmware_dir, std::string(tree_name) + ".IN2", result.path)) {
        result.exact = true;
        return result;
    }
    // Only the last field is replaced: "ABC_x_V3S2" looks for "ABC_x_*.IN2". When nothing matches,
    // the path stays empty and exact stays false.
    const size_t bar = tree_name.rfind('_');
    if (bar == std::string_view::npos) return result;
    Walk(firmware_dir, std::string(tree_name.substr(0, bar)) + "_*.IN2", result.path);
    return result;
}

}  // namespace tarvik::modules
