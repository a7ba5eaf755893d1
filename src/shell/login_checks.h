// The checks of a login: the dialog's check on OK, the offline configuration file's format and
// passwords, and the name of the next device.
#pragma once

#include <string>

#include "ui/login_dialog.h"

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::script {
class TSLDictionary;
}

namespace tarvik::shell {

// The built-in password of the "DEVELOPER" login; compared as typed, never logged.
inline constexpr const char* kDeveloperPassword = "rudadado";
// The configuration format this program reads.
inline constexpr int kConfigFormatVersion = 3;

// On OK: the login ID, upper-cased, must be "DEVELOPER", "USER" or "SERVICE" ("Unknown login
// ID!", the ID selected); "DEVELOPER" needs the built-in password ("Wrong password!", the
// password selected).
ui::TLoginCheck CheckLoginDialog(const ui::TLoginDialogModel& model);

// What the offline messages name.
struct TProgramInfo {
    std::string program_name;
    std::string home_page;
};

// Reads the saved configuration through the storage manager and checks that it can be opened
// with this login: a dictionary with a dictionary Info, Info\Version 3, and the password of the
// login ID (the built-in one for "DEVELOPER", Info\L1PW for "USER", Info\L2PW for "SERVICE",
// each "" when missing). Raises with the message the user sees.
void CheckOfflineConfiguration(const std::string& file, const std::string& login_id, const std::string& password,
                               const TProgramInfo& program);

// A string entry of a configuration dictionary; "" when it is missing or no string.
std::string OptionalText(const script::TSLDictionary& section, const char* key);

// "BOX" followed by the first number, counting from 1, for which no device exists.
std::string NextBoxName(const devices::TDeviceManager& manager);

}  // namespace tarvik::shell
