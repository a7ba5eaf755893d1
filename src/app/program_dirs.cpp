// The program directory layout and the user's configuration and state folders.
#include "app/program_dirs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "script/storage/storage_manager.h"

namespace tarvik::app {
namespace {

// Only absolute values count: a relative XDG variable falls through to HOME, and a relative or
// unset HOME gives "". Example: XDG_CONFIG_HOME unset and HOME=/home/u give
// "/home/u/.config/tarvik/".
std::string XdgDir(const char* variable, const char* home_default) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return platform::JoinPath(xdg, "tarvik") + "/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return platform::JoinPath(platform::JoinPath(home, home_default), "tarvik") + "/";
    return {};
}

void SeedFrom(const std::string& shipped, const std::string& user) {
    platform::WriteFileAtomically(user, platform::ReadWholeFile(platform::NativePath(shipped)));
}

}  // namespace

void RegisterSearchDirectories(script::TStorageManager& manager, const std::string& program_dir) {
    for (const char* dir : kSearchDirectories) manager.AddSearchPath(platform::JoinPath(program_dir, dir) + "/");
}

std::string UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
std::string UserStateDir() { return XdgDir("XDG_STATE_HOME", ".local/state"); }

bool IsWritableDirectory(const std::string& dir) {
    // Creating or replacing entries in a directory needs both write and search permission on it.
    return platform::DirectoryExists(dir) && ::access(platform::NativePath(dir).c_str(), W_OK | X_OK) == 0;
}

std::string PrepareViewConfigPath(const std::string& program_dir, const std::string& user_config_dir,
                                  bool program_dir_writable) {
    const std::string shipped = platform::JoinPath(program_dir, kViewConfigName);
    // A writable program directory uses the shipped file in place; no copy is made.
    if (program_dir_writable) return shipped;
    if (user_config_dir.empty())
        throw Exception("The program directory is read-only and no user configuration folder is known (HOME is not set)");
    const std::string user = platform::JoinPath(user_config_dir, kViewConfigName);
    // An existing user copy is used as it is and never reseeded from the shipped file.
    if (platform::FileExists(user)) return user;
    // errno is read right after the failing call, so the raised error names its cause.
    if (!platform::ForceDirectories(user_config_dir)) throw platform::EInOutError(errno, user_config_dir);
    SeedFrom(shipped, user);
    return user;
}

std::string SetAsideAndReseed(const std::string& user, const std::string& shipped) {
    std::string aside = user + ".broken";
    // Tries ".broken", then ".broken2", ".broken3" and so on; a file or a directory of that name
    // both count as taken.
    for (int n = 2; platform::FileExists(aside) || platform::DirectoryExists(aside); ++n)
        aside = user + ".broken" + std::to_string(n);
    // The rename comes first, so a failure leaves the user copy where it was and nothing is
    // reseeded.
    if (!platform::RenameFile(user, aside)) throw platform::EInOutError(errno, user);
    SeedFrom(shipped, user);
    return aside;
}

std::string LogDirectory(const std::string& program_dir, const std::string& user_state_dir, bool program_dir_writable) {
    // The choice rests on writability alone; an empty state folder when the program directory is
    // read-only gives "".
    const std::string& base = program_dir_writable ? program_dir : user_state_dir;
    return base.empty() ? std::string() : platform::JoinPath(base, "LOG") + "/";
}

}  // namespace tarvik::app
