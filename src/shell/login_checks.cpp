// The login checks: dialog, offline configuration file, box names.
#include "shell/login_checks.h"

#include "devices/device_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/storage/storage_manager.h"
#include "script/objects/typed_access.h"

namespace tarvik::shell {

// Answers an empty string both when the key is missing and when its value is not a string.
std::string OptionalText(const script::TSLDictionary& section, const char* key) {
    const auto* text = script::TryCast<script::TSLString>(section.Find(key));
    return text ? text->Text() : "";
}

ui::TLoginCheck CheckLoginDialog(const ui::TLoginDialogModel& model) {
    // The ID is upper-cased, so "user" matches "USER"; only DEVELOPER has its password checked
    // here, and an empty TLoginCheck means the dialog passes.
    const std::string id = UpperCase(model.login_id);
    if (id != "DEVELOPER" && id != "USER" && id != "SERVICE") return {"Unknown login ID!", ui::TLoginField::LoginID};
    if (id == "DEVELOPER" && model.password != kDeveloperPassword)
        return {"Wrong password!", ui::TLoginField::Password};
    return {};
}

void CheckOfflineConfiguration(const std::string& file, const std::string& login_id, const std::string& password,
                               const TProgramInfo& program) {
    // The file is opened for reading only; every failure below throws an Exception whose text is
    // the message shown.
    script::Ref<script::TSLStorageObject> storage = script::CurrentStorageManager().GetObject(file, script::kAccessRead, true);
    script::Ref<script::TSLObject> root(storage->GetData());
    auto* top = script::Cast<script::TSLDictionary>(root.get());
    auto* info = script::Cast<script::TSLDictionary>(top->GetObjWithName("Info"));
    const int64_t version = script::GetInt(*info, "Version");
    // The format version must equal kConfigFormatVersion exactly: older files are refused, and
    // newer ones name the software release that wrote them when the file records it.
    if (version < kConfigFormatVersion)
        throw Exception("Login aborted!\r Old configuration format version! This configuration cannot be opened!");
    if (version > kConfigFormatVersion) {
        const std::string release = OptionalText(*info, "FirmwareRelease");
        if (!release.empty())
            throw Exception("Login aborted!\rThis configuration was set up with the software version: " + release +
                            " and cannot be opened.\rPlease update " + program.program_name + " available from " +
                            program.home_page + ".");
        throw Exception("Login aborted!\r Unknown configuration format version! This configuration cannot be opened!");
    }
    const std::string id = UpperCase(login_id);
    // USER is checked against L1PW and SERVICE against L2PW; when that key is absent, expected
    // stays empty, so only an empty password passes.
    std::string expected;
    if (id == "DEVELOPER") expected = kDeveloperPassword;
    else if (id == "USER") expected = OptionalText(*info, "L1PW");
    else if (id == "SERVICE") expected = OptionalText(*info, "L2PW");
    else throw Exception("Unknown login ID!");
    if (password != expected) throw Exception("Wrong password!");
}

std::string NextBoxName(const devices::TDeviceManager& manager) {
    // Counts up from 1 and answers the first name the manager does not know: with BOX1 and BOX3
    // present, it answers BOX2.
    for (int n = 1;; ++n) {
        std::string name = "BOX" + std::to_string(n);
        if (!manager.DeviceExists(name)) return name;
    }
}

}  // namespace tarvik::shell
