// The program directory and its layout, the storage search directories below it, and where the
// writable files go on this platform: the view configuration beside the program when the
// program directory is writable (a build folder), else in the user's configuration folder
// ($XDG_CONFIG_HOME/tarvik, default ~/.config/tarvik), seeded from the shipped default.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::script {
class TStorageManager;
}

namespace tarvik::app {

// The seven storage search directories below the program directory, in search order.
inline constexpr const char* kSearchDirectories[] = {"Archives", "Packages", "PackInst", "UnitService",
                                                     "ParTrees", "Firmware", "Actuators"};
inline constexpr const char* kViewConfigName = "ViewConfig.ini";
inline constexpr const char* kLanguageFileName = "LanguageDef\\LanguageDef.csv";

// Registers program_dir + each of kSearchDirectories with the storage manager.
void RegisterSearchDirectories(script::TStorageManager& manager, const std::string& program_dir);

// $XDG_CONFIG_HOME/tarvik/, else $HOME/.config/tarvik/ (with the trailing "/"); "" when neither
// variable is set to an absolute path.
std::string UserConfigDir();
// $XDG_STATE_HOME/tarvik/, else $HOME/.local/state/tarvik/, for log files when the program
// directory is not writable; "" as above.
std::string UserStateDir();

// Whether the process may create and replace files in the directory.
bool IsWritableDirectory(const std::string& dir);

// The view configuration file to read and write back: program_dir + "ViewConfig.ini" when the
// program directory is writable; otherwise user_config_dir + "ViewConfig.ini", which is created
// (with its folders) as a copy of the shipped file when missing. Raises when the copy cannot be
// made or no user folder is known.
std::string PrepareViewConfigPath(const std::string& program_dir, const std::string& user_config_dir,
                                  bool program_dir_writable);

// An unreadable user copy of the view configuration: renamed to user + ".broken" (".broken2",
// ... when that is taken) and replaced by a copy of the shipped file. Answers the name it was
// kept under; raises when either step fails.
std::string SetAsideAndReseed(const std::string& user, const std::string& shipped);

// Where log files go: program_dir + "LOG/" when the program directory is writable, else
// user_state_dir + "LOG/"; "" when neither is usable.
std::string LogDirectory(const std::string& program_dir, const std::string& user_state_dir, bool program_dir_writable);

}  // namespace tarvik::app
