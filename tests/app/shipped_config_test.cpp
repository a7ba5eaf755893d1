// The shipped configuration files as the build lays them out, read through the program's own
// readers: every section and key the program reads is there, the language table's columns are
// the offered information languages, and the device profiles name known service kinds.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/app_context.h"
#include "platform/exception.h"
#include "app/command_line.h"
#include "app/configuration.h"
#include "app/language_manager.h"
#include "app/program_dirs.h"
#include "platform/headless_ui.h"
#include "platform/paths.h"
#include "script/objects/object.h"
#include "script/storage/storage_manager.h"
#include "script/objects/typed_access.h"

namespace tarvik::app {
namespace {

using namespace tarvik::script;

// The service kinds start-up registers.
const std::set<std::string> kServiceKinds = {
    "ModuleService",   "TalkService",    "StatusService",  "ParameterService",   "OsciService",
    "LoaderService",   "VariableService", "DataService",   "CurveService",       "UnitService",
    "DriveService",    "MessagesService", "ErrorsService", "QapService",         "ProfileService",
    "CommandTableService", "ControlPanelService"};

// Reads the shipped files from the build's binary directory, with the standard plugins and search
// directories registered and a headless UI published, so that message boxes can be counted through
// MessageBoxCalls.
class ShippedConfigTest : public ::testing::Test {
protected:
    ShippedConfigTest() : manager_(TARVIK_BIN_DIR) {
        manager_.AddStandardPlugins();
        RegisterSearchDirectories(manager_, TARVIK_BIN_DIR);
        storage_entry_.emplace(platform::Provide<script::TStorageManager>(manager_));
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        // An empty command line leaves the files' own values in force.
        config_.Load(ParseCommandLine({}, false), platform::JoinPath(TARVIK_BIN_DIR, kViewConfigName));
    }
    // The destructor body runs before any member is destroyed, so both context entries are
    // withdrawn while ui_ and manager_ still exist.
    ~ShippedConfigTest() override {
        ui_entry_.reset();
        storage_entry_.reset();
    }
    TStorageManager manager_;
    platform::THeadlessUI ui_;
    TConfiguration config_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> storage_entry_;
    std::optional<platform::TContextEntry> ui_entry_;
};

TEST_F(ShippedConfigTest, MainConfigurationHasEveryKeyRead) {
    TProgramRegistry& a = config_.Main();
    // GetObject throws for a missing path, so every listed key must be present.
    for (const char* path : {"ViewInfo\\Name", "ViewInfo\\IconFile", "AUTOLOGIN\\Profile", "AUTOLOGIN\\ComPort",
                             "Devices\\Profiles", "Login\\Profiles", "Login\\DevicePort", "Login\\DeviceType",
                             "Oscilloscope", "Variable", "Parameter\\DisplayInfo\\ShowDetails",
                             "Parameter\\DisplayInfo\\WidthsArray"})
        EXPECT_NO_THROW(a.GetObject(path)) << path;
    // Auto must exist and must be a boolean; Cast throws on any other type.
    EXPECT_NO_THROW(Cast<TSLBoolean>(a.GetObject("AUTOLOGIN\\Auto")));
    EXPECT_EQ(Cast<TSLLongint>(a.GetObject("COMMUNICATION\\TP2BAUD"))->Value(), 38400);
    // The login dialog's RS232 list: every port with type "RS" carries its name.
    int rs_ports = 0;
    // Each DevicePort entry is a dictionary whose Name repeats its key and whose Caption is set;
    // the shipped file has exactly eight entries with PortType "RS".
    const TSLDictionary& ports = *a.GetDirKey("Login\\DevicePort");
    for (int32_t i = 0; i < ports.GetCount(); ++i) {
        const auto& port = *Cast<TSLDictionary>(ports.GetObjAtIndex(i));
        EXPECT_EQ(GetStr(port, "Name"), ports.GetNameAtIndex(i));
        EXPECT_FALSE(GetStr(port, "Caption").empty());
        if (GetStr(port, "PortType") == "RS") ++rs_ports;
    }
    EXPECT_EQ(rs_ports, 8);
}

TEST_F(ShippedConfigTest, DeviceProfilesNameRegisteredServiceKinds) {
    const TSLDictionary& profiles = *config_.Main().GetDirKey("Devices\\Profiles");
    ASSERT_GT(profiles.GetCount(), 0);
    // The profile chosen for automatic login must be one of the listed device profiles.
    const std::string autologin = GetStr(*config_.Main().GetDirKey("AUTOLOGIN"), "Profile");
    EXPECT_TRUE(profiles.HasName(autologin)) << autologin;
    for (int32_t i = 0; i < profiles.GetCount(); ++i) {
        const auto& profile = *Cast<TSLDictionary>(profiles.GetObjAtIndex(i));
        const std::string type = GetStr(profile, "DeviceType");
        EXPECT_TRUE(type == "Online" || type == "Offline" || type == "Archive") << type;
        // These casts throw, and so fail the test, when DevVars or HelpTextDict is missing or is
        // not a dictionary.
        Cast<TSLDictionary>(profile.GetObjWithName("DevVars"));
        Cast<TSLDictionary>(profile.GetObjWithName("HelpTextDict"));
        const auto& services = *Cast<TSLArray>(profile.GetObjWithName("Services"));
        for (int32_t s = 0; s < services.GetCount(); ++s) {
            const auto& entry = *Cast<TSLDictionary>(services.GetObjAtIndex(s));
            // An entry's Profile is itself a registry path to the dictionary that describes the
            // service.
            const TSLDictionary* service = config_.Main().GetDirKey(GetStr(entry, "Profile"));
            const std::string kind = GetStr(*service, "Name");
            EXPECT_TRUE(kServiceKinds.contains(kind)) << kind;
            EXPECT_EQ(GetStr(entry, "Name"), kind);  // service names equal their kind names
            EXPECT_FALSE(GetStr(*service, "Caption").empty());
        }
    }
    // The order of Services matters: the first entry of TarvikOnline must be TalkService.
    const auto& online = *Cast<TSLDictionary>(profiles.GetObjWithName("TarvikOnline"));
    EXPECT_EQ(GetStr(*Cast<TSLDictionary>(Cast<TSLArray>(online.GetObjWithName("Services"))->GetObjAtIndex(0)), "Name"),
              "TalkService");
}

TEST_F(ShippedConfigTest, VendorInformationIsOurOwn) {
    EXPECT_EQ(config_.ProgramName(), "Tarvik Commander");
    EXPECT_FALSE(config_.ProgramVersion().empty());
    // The caption is the program name, then " - ", then the version.
    EXPECT_EQ(config_.MainCaption(), "Tarvik Commander - " + config_.ProgramVersion());
    for (const char* key : {"HomePage", "CompanyPrefix"}) EXPECT_FALSE(config_.VendorString("CompanyInfos", key).empty());
    EXPECT_FALSE(config_.VendorString("ProductInfos", "CopyrightText").empty());
    EXPECT_GT(config_.CompanyID(), 0);
    // Contacts is an array of arrays; casting each element to TSLString throws if any element is
    // not a string.
    const auto& contacts = *Cast<TSLArray>(config_.Vendor().GetObject("CompanyInfos\\Contacts"));
    ASSERT_GT(contacts.GetCount(), 0);
    for (int32_t i = 0; i < contacts.GetCount(); ++i) {
        const auto& contact = *Cast<TSLArray>(contacts.GetObjAtIndex(i));
        for (int32_t j = 0; j < contact.GetCount(); ++j) Cast<TSLString>(contact.GetObjAtIndex(j));
    }
}

TEST_F(ShippedConfigTest, ViewConfigurationReadsWithoutFallbacks) {
    // An empty warning list shows that no value of the view configuration needed a fallback.
    EXPECT_TRUE(config_.Warnings().empty());
    const TLoginSettings login = config_.StoredLogin();
    EXPECT_EQ(login.port_name, "COM1");
    // The CAN driver settings must be readable as integers through GetInt.
    for (const char* key : {"InterfaceSelection", "BaudRateSelection", "TalkMasterMACID"})
        EXPECT_NO_THROW(GetInt(*config_.CanConfig().GetDirKey("CANDriverConfig"), key)) << key;
}

TEST_F(ShippedConfigTest, LanguageTableMatchesTheOfferedLanguagesAndHoldsEveryKey) {
    TLanguageManager table;
    ASSERT_TRUE(table.Load(platform::JoinPath(TARVIK_BIN_DIR, kLanguageFileName), config_.ProgramName()));
    EXPECT_TRUE(table.Warnings().empty());
    // Loading the table must neither warn nor open a message box through the headless UI.
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
    const auto& offered = *Cast<TSLArray>(config_.Main().GetObject("ViewInfo\\InfoSystemLanguages"));
    std::vector<std::string> names;
    for (int32_t i = 0; i < offered.GetCount(); ++i) names.push_back(Cast<TSLString>(offered.GetObjAtIndex(i))->Text());
    // The table's columns must equal the offered languages in the same order, since the vectors
    // are compared element by element.
    EXPECT_EQ(table.Languages(), names);
    // The start view's information language must be one of the offered languages.
    EXPECT_NE(std::find(names.begin(), names.end(), config_.StartViewSettings().info_sys_language), names.end());
    // Each listed key needs a non-empty text in every offered language.
    for (const char* key : {"ShowObjectInspector", "ImportWarningNewerFirmwareOnline", "ImportWarningNewerFirmwareOffline",
                            "StopBeforeDownload", "ImportSuccessfully", "ImportSuccessfullyWithWarnings", "ShowLogFile"})
        for (const std::string& language : names)
            EXPECT_FALSE(table.GetText(key, language).empty()) << key << "/" << language;
    EXPECT_EQ(table.GetText("AboutCaption", "English"), "About Tarvik Commander");
}

}  // namespace
}  // namespace tarvik::app

namespace tarvik::app {
namespace {

TEST_F(ShippedConfigTest, AutoLoginConfigurationDiffersOnlyInTheAutomaticLogin) {
    TProgramRegistry normal, automatic;
    normal.Load("archive://Archives\\Config\\TvkCmdr.ini");
    automatic.Load("archive://Archives\\Config\\AutoLogin.ini");
    EXPECT_FALSE(GetBool(*normal.GetDirKey("AUTOLOGIN"), "Auto"));
    ASSERT_TRUE(GetBool(*automatic.GetDirKey("AUTOLOGIN"), "Auto"));
    // Once Auto is cleared in the automatic file, the whole trees compare equal, so Auto is the
    // only difference between the files.
    SetBool(*automatic.GetDirKey("AUTOLOGIN"), "Auto", false);
    EXPECT_TRUE(automatic.Root().IsEqual(&normal.Root()));
}

}  // namespace
}  // namespace tarvik::app
