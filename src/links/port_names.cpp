// The process's table of port names and device paths.
#include "links/port_names.h"

#include <cctype>

namespace tarvik::links {

namespace {
// Keys are upper-cased on both store and lookup, so "com1" and "COM1" reach the same entry; the
// cast keeps bytes above 0x7F valid for toupper.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

TPortNames::TPortNames() {
    // For example, i = 1 maps "COM1" to "/dev/ttyS0" and i = 8 maps "COM8" to "/dev/ttyS7".
    for (int i = 1; i <= 8; ++i) paths_["COM" + std::to_string(i)] = "/dev/ttyS" + std::to_string(i - 1);
}

void TPortNames::SetPath(const std::string& name, const std::string& path) {
    std::lock_guard guard(lock_);
    paths_[Upper(name)] = path;
}

std::string TPortNames::Resolve(const std::string& name) const {
    std::lock_guard guard(lock_);
    auto it = paths_.find(Upper(name));
    // An unknown name comes back as given, case unchanged, to be used as a path.
    return it == paths_.end() ? name : it->second;
}

TPortNames& ProcessPortNames() {
    // A function-local static is built once, on first use, with thread-safe initialisation.
    static TPortNames names;
    return names;
}

}  // namespace tarvik::links
