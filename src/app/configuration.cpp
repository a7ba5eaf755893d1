// Loading the configuration registries and writing the view configuration back.
#include "app/configuration.h"

#include <filesystem>

#include "app/command_line.h"
#include "app/program_dirs.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "script/objects/typed_access.h"

namespace tarvik::app {

using namespace tarvik::script;

namespace {

// The section of a registry, created empty when missing.
TSLDictionary& SectionOf(TProgramRegistry& registry, const char* name) {
    // An entry of that name that is not a dictionary is overwritten with an empty dictionary.
    if (auto* dict = TryCast<TSLDictionary>(registry.Root().Find(name))) return *dict;
    Ref<TSLDictionary> fresh = New<TSLDictionary>();
    registry.Root().Replace(name, fresh.get());
    return *fresh;
}

void AddMissingInt(TSLDictionary& dict, const char* key, int64_t value) {
    // Writes the default both when the key is absent and when it holds something other than an
    // integer; an existing integer stays.
    if (!TryCast<TSLLongint>(dict.Find(key))) SetInt(dict, key, value);
}

void AddMissingStr(TSLDictionary& dict, const char* key, const char* value) {
    // Same rule for strings: only an existing string survives.
    if (!TryCast<TSLString>(dict.Find(key))) SetStr(dict, key, value);
}

// A key of the view configuration and what it must hold: an integer or a string. A key of the
// wrong kind would make every write-back fail, so it is replaced by its default at start.
struct TKeyKind {
    const char* name;
    // True means the key must hold an integer, which heals to 0.
    bool integer;
    // Used only for string keys.
    const char* default_text;  // strings
};

// UnitSystem defaults to the name of the default unit system taken from the name table.
constexpr TKeyKind kViewConfigKeys[] = {{"Language", false, "English"},
                                        {"UnitSystem", false, kUnitSystemNames[kDefaultUnitSystem]},
                                        {"InfoSysLanguage", false, ""},
                                        {"UPIDDispMode", false, "HEX"},
                                        {"RawDataDispMode", false, "HEX"}};
constexpr TKeyKind kLoginConfigKeys[] = {
    {"DevMACID", true, ""}, {"PortName", false, "COM1"}, {"ShowObjectInspector", false, "TRUE"}};
constexpr TKeyKind kCanConfigKeys[] = {
    {"InterfaceSelection", true, ""}, {"BaudRateSelection", true, ""}, {"TalkMasterMACID", true, ""}};

template <size_t N>
void HealKeys(TSLDictionary& dict, const char* section, const TKeyKind (&keys)[N], std::vector<std::string>& warnings) {
    // An absent key is left absent; only a present value of the wrong kind is replaced. For
    // example, UPIDDispMode holding 5 is removed, set to "HEX", and one warning is added.
    for (const TKeyKind& key : keys) {
        TSLObject* value = dict.Find(key.name);
        if (!value || (key.integer ? TryCast<TSLLongint>(value) != nullptr : TryCast<TSLString>(value) != nullptr))
            continue;
        dict.RemoveObject(key.name);
        if (key.integer) {
            SetInt(dict, key.name, 0);
            WarnConfig(warnings, Format("%s: %s is not an integer; 0 is used", section, key.name));
        } else {
            SetStr(dict, key.name, key.default_text);
            WarnConfig(warnings, Format("%s: %s is not a string; \"%s\" is used", section, key.name, key.default_text));
        }
    }
}

}  // namespace

void TConfiguration::Load(const TCommandLine& command_line, const std::string& view_config_path,
                          const std::string& shipped_view_config) {
    const std::string ini = command_line.HasOption("INIFile") ? command_line.GetOption("INIFile") : kDefaultIniFile;
    main_name_ = std::string(kArchiveScheme) + kConfigArchiveFolder + ini;
    main_.Load(main_name_);
    // Each required section is fetched here so that a missing one stops start-up before anything
    // uses it.
    for (const char* section : {"ViewInfo", "AUTOLOGIN", "COMMUNICATION", "Devices", "Oscilloscope"})
        main_.GetDirKey(section);

    vendor_.Load(kVendorInfoName);
    vendor_.GetDirKey("CompanyInfos");
    vendor_.GetDirKey("ProductInfos");

    view_path_ = view_config_path;
    try {
        LoadViewConfig();
    } catch (const Exception& e) {
        // A damaged user copy should not keep the program from starting: the shipped file is
        // the one to fall back on. The shipped file itself has nothing behind it.
        if (shipped_view_config.empty() || platform::NativePath(shipped_view_config) == platform::NativePath(view_path_))
            throw;
        // The damaged file keeps the returned name, which the warning reports.
        const std::string aside = SetAsideAndReseed(view_path_, shipped_view_config);
        WarnConfig(warnings_, Format("%s could not be read (%s); it was kept as %s and replaced by a copy of %s",
                                     view_path_, e.Message(), aside, shipped_view_config));
        // The second load is not guarded, so a failure of the reseeded copy ends start-up.
        LoadViewConfig();
    }
}

void TConfiguration::LoadViewConfig() {
    // The same file is loaded into three registries, each holding all of it; each is then used for
    // its own section.
    view_.Load(view_path_);
    login_.Load(view_path_);
    can_.Load(view_path_);
    TSLDictionary& view_config = *view_.GetDirKey("ViewConfig");
    HealKeys(view_config, "ViewConfig", kViewConfigKeys, warnings_);
    // LoginConfig and CANDriverConfig are optional here and are healed only when present as
    // dictionaries.
    if (auto* login = TryCast<TSLDictionary>(login_.Root().Find("LoginConfig")))
        HealKeys(*login, "LoginConfig", kLoginConfigKeys, warnings_);
    if (auto* can = TryCast<TSLDictionary>(can_.Root().Find("CANDriverConfig")))
        HealKeys(*can, "CANDriverConfig", kCanConfigKeys, warnings_);
    // Read after healing, so WriteBack compares against the healed values.
    start_view_ = ReadViewSettings(view_config, warnings_);
}

std::string TConfiguration::VendorString(const char* section, const char* key) const {
    const TSLDictionary* dict = TryCast<TSLDictionary>(vendor_.Root().Find(section));
    const TSLString* text = dict ? TryCast<TSLString>(dict->Find(key)) : nullptr;
    return text ? text->Text() : std::string();
}

std::string TConfiguration::ProgramName() const { return VendorString("ProductInfos", "ProgramName"); }
std::string TConfiguration::ProgramVersion() const { return VendorString("ProductInfos", "ProgramVersion"); }

int64_t TConfiguration::CompanyID() const {
    const TSLDictionary* dict = TryCast<TSLDictionary>(vendor_.Root().Find("CompanyInfos"));
    const TSLLongint* id = dict ? TryCast<TSLLongint>(dict->Find("CompanyID")) : nullptr;
    return id ? id->Value() : 0;
}

TLoginSettings TConfiguration::StoredLogin() const {
    TLoginSettings s;
    const TSLDictionary* dict = TryCast<TSLDictionary>(login_.Root().Find("LoginConfig"));
    if (!dict) return s;
    if (auto* id = TryCast<TSLLongint>(dict->Find("DevMACID"))) s.dev_mac_id = id->Value();
    if (auto* port = TryCast<TSLString>(dict->Find("PortName"))) s.port_name = port->Text();
    if (auto* show = TryCast<TSLString>(dict->Find("ShowObjectInspector")))
        s.show_object_inspector = UpperCase(show->Text()) != "FALSE";
    return s;
}

bool TConfiguration::WriteBack(const TViewSettings& view, const TLoginSettings& login,
                               const std::optional<TCanSettings>& can) {
    bool changed = false;
    TSLDictionary& view_config = SectionOf(view_, "ViewConfig");
    // The comparison is with the values read at start, not with the file, so unchanged view
    // settings are not rewritten.
    if (!(view == start_view_)) {
        WriteViewSettings(view_config, view);
        changed = true;
    }

    TSLDictionary& login_config = SectionOf(login_, "LoginConfig");
    // The added keys reach the disk only if some group below, or the view, changed.
    AddMissingInt(login_config, "DevMACID", 0);
    AddMissingStr(login_config, "PortName", "COM1");
    AddMissingStr(login_config, "ShowObjectInspector", "TRUE");
    // One differing field rewrites all three keys. For example, a port changed from COM1 to CAN
    // also writes DevMACID and ShowObjectInspector.
    if (!(login == StoredLogin())) {
        SetInt(login_config, "DevMACID", login.dev_mac_id);
        SetStr(login_config, "PortName", login.port_name);
        SetStr(login_config, "ShowObjectInspector", login.show_object_inspector ? "TRUE" : "FALSE");
        changed = true;
    }

    Ref<TSLDictionary> can_config;
    // An existing CAN section is kept even without a CAN driver, so that it is carried into the
    // saved file.
    if (TSLDictionary* existing = TryCast<TSLDictionary>(can_.Root().Find("CANDriverConfig"))) can_config = existing;
    if (can) {
        can_config = &SectionOf(can_, "CANDriverConfig");
        AddMissingInt(*can_config, "InterfaceSelection", 0);
        AddMissingInt(*can_config, "BaudRateSelection", 0);
        AddMissingInt(*can_config, "TalkMasterMACID", 0);
        // Read after the defaults were added, so every key holds an integer.
        const TCanSettings stored{GetInt(*can_config, "InterfaceSelection"), GetInt(*can_config, "BaudRateSelection"),
                                  GetInt(*can_config, "TalkMasterMACID")};
        if (!(*can == stored)) {
            SetInt(*can_config, "InterfaceSelection", can->interface_selection);
            SetInt(*can_config, "BaudRateSelection", can->baud_rate_selection);
            SetInt(*can_config, "TalkMasterMACID", can->talk_master_mac_id);
            changed = true;
        }
    }
    // When nothing changed the file is left alone, and keys added in memory are dropped.
    if (!changed) return false;

    // C, D and E each hold the whole file; the file written is C's with the other two
    // sections taken from their own registries, so that no change of this close is lost.
    view_.Root().Replace("LoginConfig", &login_config);
    // Saving view_ writes the whole file, so the current LoginConfig and CANDriverConfig are
    // placed into its root first; otherwise the copies loaded at start would overwrite these
    // changes.
    if (can_config) view_.Root().Replace("CANDriverConfig", can_config.get());
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path native(platform::NativePath(view_path_));
    // Never through a symbolic link: that would change a file elsewhere. A link's target is
    // replaced as it is.
    const fs::file_status own = fs::symlink_status(native, ec);
    if (fs::is_regular_file(own) && (own.permissions() & fs::perms::owner_write) == fs::perms::none)
        fs::permissions(native, fs::perms::owner_write, fs::perm_options::add, ec);
    // The save itself reports a failure.
    view_.Save(view_path_);
    return true;
}

}  // namespace tarvik::app
