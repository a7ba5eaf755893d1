// Script path strings and their native form.
#include "platform/paths.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::platform {
namespace {

// Index just after the last delimiter: where the name part starts.
size_t NameStart(std::string_view path) noexcept {
    // Both delimiters count: for "a\b/c.txt" the name starts at index 4.
    const size_t pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

// Index of the name part's last ".", or npos.
size_t ExtStart(std::string_view path) noexcept {
    const size_t start = NameStart(path);
    // A dot before the name part is not an extension: "a.d/b" has none, while ".profile" is all
    // extension.
    const size_t dot = path.find_last_of('.');
    return dot != std::string_view::npos && dot >= start ? dot : std::string_view::npos;
}

std::string ToSlashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

}  // namespace

std::string NativePath(std::string_view path) {
    const size_t nul = path.find('\0');
    if (nul != std::string_view::npos)
        throw Exception(Format("path contains a NUL character: '%s'", path.substr(0, nul)));
    return ToSlashes(std::string(path));
}

std::string ExtractFilePath(std::string_view path) { return ToSlashes(std::string(path.substr(0, NameStart(path)))); }

// Not converted; the name part holds no delimiter anyway.
std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtractFileExt(std::string_view path) {
    const size_t dot = ExtStart(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const size_t dot = ExtStart(path);
    // Everything before the name part's last dot is kept: "a\b.txt" with ".bak" gives "a/b.bak",
    // and "a.d/b" gives "a.d/b.bak".
    std::string result(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
    result += ext;
    return ToSlashes(std::move(result));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string result(dir);
    // A dir already ending in either delimiter gets no "/"; neither part is converted, and a name
    // starting with a delimiter is not trimmed.
    if (!result.empty() && !IsPathDelimiter(result.back())) result += '/';
    result += name;
    return result;
}

}  // namespace tarvik::platform
