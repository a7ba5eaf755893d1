// Module tree names ("<module>_<variant>_V<major>S<minor>"): the compatibility rule between a
// configuration's source tree and a device's tree, and the search for a module's description
// file below the Firmware folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvik::modules {

struct TTreeMatch {
    bool compatible = false;
    bool newer = false;  // compatible, and the source's minor number is greater
};

// Equal names are compatible. Otherwise both need at least two "_", equal first fields and third
// fields of the form <one character><major>S<minor> with equal majors; the second fields are not
// compared. A malformed third field makes unequal names incompatible; nothing here raises.
TTreeMatch CompareTreeNames(std::string_view source, std::string_view destination);

// The result of looking for a module's description file.
struct TDescriptionFile {
    std::string path;      // native path, empty when none was found
    bool exact = false;    // the file named after the tree itself
};

// Looks below `firmware_dir` (recursively, folders and files in name order, names compared
// without regard to case) for "<tree name>.IN2", the first match; when there is none, for the
// first "<tree name up to its last _>_*.IN2". A tree name without "_" has no substitute.
TDescriptionFile FindDescriptionFile(const std::string& firmware_dir, std::string_view tree_name);

// The file name part of a native path.
std::string FileNameOf(std::string_view path);

}  // namespace tarvik::modules
