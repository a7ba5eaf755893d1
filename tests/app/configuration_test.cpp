// The configuration registries with real files: loading with the failure rules, the view
// settings' fallbacks, and the write-back at close (once, atomically, never losing a change, and
// leaving the old file intact when the write fails).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "platform/exception.h"
#include "app/command_line.h"
#include "app/configuration.h"
#include "app/program_dirs.h"
#include "config_fixture.h"
#include "platform/files.h"
#include "script/objects/object.h"
#include "script/objects/typed_access.h"

namespace tarvik::app {
namespace {

using namespace tarvik::script;
using tarvik::Exception;
using tarvik::EInvalidCast;
namespace fs = std::filesystem;
using testing::kMainIni;
using testing::kVendorInfo;

// Runs the real configuration on the fixture's packed archive, reading the view settings from the
// ViewConfig.ini in the program directory.
class ConfigurationTest : public testing::ConfigTest {
protected:
    void LoadConfig(std::vector<std::string> args = {}) {
        config_.Load(ParseCommandLine(args, false), program_ / "ViewConfig.ini");
    }
    // Loads into a fresh TConfiguration so that a failure never touches config_. It returns the
    // exception's text, or "no error" when loading succeeds.
    std::string LoadError(std::vector<std::string> args = {}) {
        try {
            TConfiguration fresh;
            fresh.Load(ParseCommandLine(args, false), program_ / "ViewConfig.ini");
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
    TConfiguration config_;
};

// Loads the fixture's default files. 'SI' reads as unit system 0, and MainCaption joins
// ProgramName and ProgramVersion with " - ".
TEST_F(ConfigurationTest, LoadsRegistriesAToE) {
    LoadConfig();
    EXPECT_EQ(config_.MainFileName(), "archive://Archives\\Config\\TvkCmdr.ini");
    EXPECT_EQ(GetInt(*config_.Main().GetDirKey("COMMUNICATION"), "TP2BAUD"), 38400);
    EXPECT_EQ(config_.MainCaption(), "Tarvik Commander - 1.2");
    EXPECT_EQ(config_.VendorString("CompanyInfos", "HomePage"), "");  // missing strings read as ""
    EXPECT_EQ(config_.CompanyID(), 0);
    EXPECT_EQ(config_.StartViewSettings().unit_system, 0);
    EXPECT_EQ(config_.StartViewSettings().upid_disp_mode, "DEC");
    // From LoginConfig: DevMACID 3 and PortName 'COM2'. The text 'FALSE' reads as false.
    EXPECT_EQ(config_.StoredLogin(), (TLoginSettings{3, "COM2", false}));
    EXPECT_EQ(GetInt(*config_.CanConfig().GetDirKey("CANDriverConfig"), "TalkMasterMACID"), 5);
    EXPECT_TRUE(config_.Warnings().empty());
}

TEST_F(ConfigurationTest, IniFileOptionNamesAnotherFileInTheConfigFolder) {
    // PackConfig first rebuilds the Config folder. Other.ini is then added to it and the archive
    // is packed again, so the archive holds both files.
    PackConfig(kMainIni, kVendorInfo);
    source_.Write("Config/Other.ini", kMainIni);
    std::ostringstream out, err;
    ASSERT_EQ(RunArchiveTool({"pack", program_ / "Archives/Config.sla", source_ / "Config"}, out, err), 0);
    // The option's value names a file inside the archive's Config folder. A name that is not there
    // makes loading fail with a message naming that file.
    LoadConfig({"-inifile:Other.ini"});
    EXPECT_EQ(config_.MainFileName(), "archive://Archives\\Config\\Other.ini");
    EXPECT_NE(LoadError({"-INIFile:Absent.ini"}).find("Absent.ini"), std::string::npos);
}

TEST_F(ConfigurationTest, MissingRequiredSectionsStopWithAMessageNamingThem) {
    // Each case drops exactly one of the five sections the main file needs.
    const std::pair<const char*, const char*> cases[] = {
        {"ViewInfo", "[D /AUTOLOGIN [D ] /COMMUNICATION [D ] /Devices [D ] /Oscilloscope [D ] ]"},
        {"AUTOLOGIN", "[D /ViewInfo [D ] /COMMUNICATION [D ] /Devices [D ] /Oscilloscope [D ] ]"},
        {"COMMUNICATION", "[D /ViewInfo [D ] /AUTOLOGIN [D ] /Devices [D ] /Oscilloscope [D ] ]"},
        {"Devices", "[D /ViewInfo [D ] /AUTOLOGIN [D ] /COMMUNICATION [D ] /Oscilloscope [D ] ]"},
        {"Oscilloscope", "[D /ViewInfo [D ] /AUTOLOGIN [D ] /COMMUNICATION [D ] /Devices [D ] ]"},
    };
    for (const auto& [section, ini] : cases) {
        PackConfig(ini, kVendorInfo);
        // The message names the missing key, through the registry's GetDirKey.
        EXPECT_EQ(LoadError(), std::string("TProgramRegistry.GetDirKey: key ") + section + " not found");
    }
    // The same rule applies to the vendor file without ProductInfos and to ViewConfig.ini without
    // ViewConfig. A missing file gives a message naming the file.
    PackConfig(kMainIni, "[D /CompanyInfos [D ] ]");
    EXPECT_EQ(LoadError(), "TProgramRegistry.GetDirKey: key ProductInfos not found");
    PackConfig(kMainIni, kVendorInfo);
    program_.Write("ViewConfig.ini", "[D /LoginConfig [D ] ]");
    EXPECT_EQ(LoadError(), "TProgramRegistry.GetDirKey: key ViewConfig not found");
    fs::remove(program_.Path() / "ViewConfig.ini");
    EXPECT_NE(LoadError().find("ViewConfig.ini"), std::string::npos);
    fs::remove(program_.Path() / "Archives/Config.sla");
    EXPECT_NE(LoadError().find("TvkCmdr.ini"), std::string::npos);
}

// TViewSettings is listed as language, unit system, info-system language, UPID display mode and
// raw display mode.
TEST(ViewSettingsTest, FallbacksWarnAndNeverStop) {
    struct Case {
        const char* view_config;
        TViewSettings expected;
        size_t warnings;
    };
    // Only a missing Language or UnitSystem gives a warning, while bad values warn as they are
    // found. In the third case 'metric', 'dec' and 'Octal' are the three warnings, so display
    // modes are matched case-sensitively and fall back to HEX. Unit systems fall back to 1.
    const Case cases[] = {
        {"[D /Language 'German' /UnitSystem 'Imperial' /InfoSysLanguage 'German' /UPIDDispMode 'DEC' "
         "/RawDataDispMode 'DEC' ]",
         {"German", 3, "German", "DEC", "DEC"}, 0},
        {"[D ]", {"English", 1, "", "HEX", "HEX"}, 2},  // Language and UnitSystem missing: warned
        {"[D /Language 'English' /UnitSystem 'metric' /UPIDDispMode 'dec' /RawDataDispMode 'Octal' ]",
         {"English", 1, "", "HEX", "HEX"}, 3},
        {"[D /UnitSystem 'Furlong' ]", {"English", 1, "", "HEX", "HEX"}, 2},
    };
    for (const Case& c : cases) {
        // Each case is decoded straight into a dictionary, so ReadViewSettings is tested without
        // any files.
        Ref<TSLDictionary> dict(Cast<TSLDictionary>(CurrentStorageManager().DecodeString(c.view_config).get()));
        std::vector<std::string> warnings;
        EXPECT_EQ(ReadViewSettings(*dict, warnings), c.expected) << c.view_config;
        EXPECT_EQ(warnings.size(), c.warnings) << c.view_config;
        // Missing entries that start-up adds.
        EXPECT_TRUE(dict->HasName("InfoSysLanguage") && dict->HasName("UPIDDispMode") && dict->HasName("RawDataDispMode"));
    }
    // Unit system IDs are matched case-sensitively: "si" throws although 'SI' loads.
    EXPECT_THROW(StrToUnitSystem("si"), Exception);
    try {
        StrToUnitSystem("Furlong");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "StrToUnitSystem: unit system with ID 'Furlong' not found");
    }
}

// WriteBack returns false when nothing differs from what was loaded. TCanSettings{1, 2, 5} equals
// the file's InterfaceSelection 1, BaudRateSelection 2 and TalkMasterMACID 5, and nullopt leaves
// the CAN settings alone. The file is unchanged byte for byte.
TEST_F(ConfigurationTest, NothingChangedWritesNothing) {
    const std::string before = program_.Read("ViewConfig.ini");
    LoadConfig();
    EXPECT_FALSE(config_.WriteBack(config_.StartViewSettings(), config_.StoredLogin(), TCanSettings{1, 2, 5}));
    EXPECT_FALSE(config_.WriteBack(config_.StartViewSettings(), config_.StoredLogin(), std::nullopt));
    EXPECT_EQ(program_.Read("ViewConfig.ini"), before);
}

TEST_F(ConfigurationTest, ChangesOfOneCloseAreAllKept) {
    LoadConfig();
    TViewSettings view = config_.StartViewSettings();
    view.info_sys_language = "German";
    // View, login and CAN changes are written in one call. Reloading shows each of them, while the
    // unchanged unit system stays 0.
    EXPECT_TRUE(config_.WriteBack(view, TLoginSettings{7, "CAN", true}, TCanSettings{1, 4, 5}));
    TConfiguration again;
    again.Load(ParseCommandLine({}, false), program_ / "ViewConfig.ini");
    EXPECT_EQ(again.StartViewSettings().info_sys_language, "German");
    EXPECT_EQ(again.StartViewSettings().unit_system, 0);
    EXPECT_EQ(again.StoredLogin(), (TLoginSettings{7, "CAN", true}));
    EXPECT_EQ(GetInt(*again.CanConfig().GetDirKey("CANDriverConfig"), "BaudRateSelection"), 4);
}

TEST_F(ConfigurationTest, MissingSectionsAndKeysAreAddedAtClose) {
    // The file holds only a UnitSystem. WriteBack must create the missing keys and the LoginConfig
    // and CANDriverConfig sections.
    program_.Write("ViewConfig.ini", "[D /ViewConfig [D /UnitSystem 'Imperial' ] ]");
    LoadConfig();
    TViewSettings view = config_.StartViewSettings();
    view.language = "German";
    EXPECT_TRUE(config_.WriteBack(view, TLoginSettings{}, TCanSettings{}));
    TConfiguration again;
    again.Load(ParseCommandLine({}, false), program_ / "ViewConfig.ini");
    // After reloading, German and Imperial (3) are kept. The login and CAN values read back are
    // those of the default-constructed settings: 'COM1', 'TRUE' and 0.
    EXPECT_EQ(again.StartViewSettings(), (TViewSettings{"German", 3, "", "HEX", "HEX"}));
    const TSLDictionary& login = *again.LoginConfig().GetDirKey("LoginConfig");
    EXPECT_EQ(GetStr(login, "PortName"), "COM1");
    EXPECT_EQ(GetStr(login, "ShowObjectInspector"), "TRUE");
    EXPECT_EQ(GetInt(*again.CanConfig().GetDirKey("CANDriverConfig"), "InterfaceSelection"), 0);
}

TEST_F(ConfigurationTest, ReadOnlyFileIsMadeWritableAndReplaced) {
    // The file is made read-only for owner and group. The write still succeeds, and the new file
    // is writable by its owner.
    fs::permissions(program_.Path() / "ViewConfig.ini", fs::perms::owner_read | fs::perms::group_read);
    LoadConfig();
    EXPECT_TRUE(config_.WriteBack(config_.StartViewSettings(), TLoginSettings{1, "COM4", true}, std::nullopt));
    EXPECT_NE(program_.Read("ViewConfig.ini").find("'COM4'"), std::string::npos);
    EXPECT_NE(fs::status(program_.Path() / "ViewConfig.ini").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(ConfigurationTest, FailingWriteLeavesTheOldFileIntact) {
    const std::string before = program_.Read("ViewConfig.ini");
    LoadConfig();
    // A disk that takes no more than 16 bytes per file: the write fails part-way.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        config_.WriteBack(config_.StartViewSettings(), TLoginSettings{9, "COM8", true}, std::nullopt);
    } catch (const platform::EInOutError&) {
        raised = true;
    }
    // The limit and the signal handler are restored before any expectation, so a failing check
    // runs under the usual limits.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(program_.Read("ViewConfig.ini"), before);
    std::vector<std::string> names;
    // Lists the program directory to check that no temporary file from the failed write remains.
    for (const auto& e : fs::directory_iterator(program_.Path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "a temporary file was left behind";  // Archives and ViewConfig.ini
}

TEST_F(ConfigurationTest, ReadOnlyProgramDirUsesTheUserFolderSeededFromTheShippedFile) {
    tarvik::testing::TempDir home;
    const std::string user_dir = home / "config/tarvik/";
    const std::string shipped = program_.Read("ViewConfig.ini");
    // With false as the third argument (program directory not writable), the shipped file is
    // copied into the user folder and the copy's path is returned.
    const std::string path = PrepareViewConfigPath(program_.Path().string(), user_dir, false);
    EXPECT_EQ(path, home / "config/tarvik/ViewConfig.ini");
    EXPECT_EQ(home.Read("config/tarvik/ViewConfig.ini"), shipped);

    config_.Load(ParseCommandLine({}, false), path);
    EXPECT_TRUE(config_.WriteBack(config_.StartViewSettings(), TLoginSettings{2, "COM3", true}, std::nullopt));
    // The write-back goes to the user copy. The shipped file stays as it was.
    EXPECT_EQ(program_.Read("ViewConfig.ini"), shipped);
    EXPECT_NE(home.Read("config/tarvik/ViewConfig.ini").find("'COM3'"), std::string::npos);
    // A later start keeps the user's file rather than seeding it again.
    EXPECT_EQ(PrepareViewConfigPath(program_.Path().string(), user_dir, false), path);
    EXPECT_NE(home.Read("config/tarvik/ViewConfig.ini").find("'COM3'"), std::string::npos);
    // A writable program directory keeps its own file.
    EXPECT_EQ(PrepareViewConfigPath(program_.Path().string(), user_dir, true), program_ / "ViewConfig.ini");
    // With no user folder and a read-only program directory there is nowhere to write, so the call
    // throws.
    EXPECT_THROW(PrepareViewConfigPath(program_.Path().string(), "", false), Exception);
    // The LOG/ folder goes under the state folder when the program directory is read-only, and
    // under the program directory when it is writable. Without a state folder the result is empty.
    EXPECT_EQ(LogDirectory("/opt/tarvik/", "/home/u/.local/state/tarvik/", false), "/home/u/.local/state/tarvik/LOG/");
    EXPECT_EQ(LogDirectory("/opt/tarvik/", "/home/u/.local/state/tarvik/", true), "/opt/tarvik/LOG/");
    EXPECT_EQ(LogDirectory("/opt/tarvik/", "", false), "");
}

TEST_F(ConfigurationTest, WrongTypedKeysGetTheirDefaultsWithAWarningAndCloseStillSaves) {
    // Wrong types here: a number for Language, an array for UPIDDispMode, a text for DevMACID, a
    // number for PortName and a text for InterfaceSelection.
    program_.Write("ViewConfig.ini",
                   "[D /ViewConfig [D /Language 7 /UnitSystem 'SI' /UPIDDispMode [A ] /RawDataDispMode 'DEC' ]"
                   " /LoginConfig [D /DevMACID 'three' /PortName 2 /ShowObjectInspector 'FALSE' ]"
                   " /CANDriverConfig [D /InterfaceSelection 'x' /BaudRateSelection 2 /TalkMasterMACID 5 ] ]");
    LoadConfig();
    // Each warning names the section, the key and the default used instead, in the order the keys
    // are read.
    EXPECT_EQ(config_.Warnings(), (std::vector<std::string>{
                                      "ViewConfig: Language is not a string; \"English\" is used",
                                      "ViewConfig: UPIDDispMode is not a string; \"HEX\" is used",
                                      "LoginConfig: DevMACID is not an integer; 0 is used",
                                      "LoginConfig: PortName is not a string; \"COM1\" is used",
                                      "CANDriverConfig: InterfaceSelection is not an integer; 0 is used",
                                  }));
    // DevMACID and PortName fall back to 0 and "COM1". ShowObjectInspector 'FALSE' was well typed
    // and reads as false.
    EXPECT_EQ(config_.StoredLogin(), (TLoginSettings{0, "COM1", false}));
    TViewSettings view = config_.StartViewSettings();
    // 'SI' gives 0 and 'DEC' for raw data is kept. Only the wrongly typed keys were replaced.
    EXPECT_EQ(view, (TViewSettings{"English", 0, "", "HEX", "DEC"}));
    view.language = "German";
    // WriteBack replaces the wrongly typed entries with proper values, so the reload gives no
    // warnings.
    EXPECT_TRUE(config_.WriteBack(view, TLoginSettings{4, "COM2", true}, TCanSettings{1, 2, 5}));
    TConfiguration again;
    again.Load(ParseCommandLine({}, false), program_ / "ViewConfig.ini");
    EXPECT_TRUE(again.Warnings().empty());
    EXPECT_EQ(again.StoredLogin(), (TLoginSettings{4, "COM2", true}));
    EXPECT_EQ(again.StartViewSettings().language, "German");
}

TEST_F(ConfigurationTest, AnUnreadableUserCopyIsKeptAsideAndSeededAgain) {
    tarvik::testing::TempDir home;
    const std::string shipped = program_ / "ViewConfig.ini";
    const std::string user = home / "ViewConfig.ini";
    // A truncated dictionary, an empty file, text that does not parse, and a top-level array
    // instead of a dictionary.
    const std::string damaged[] = {"[D /ViewConfig [D /Language 'Eng", "", "junk", "[A 1 2 ]"};
    for (const std::string& text : damaged) {
        fs::remove_all(home.Path());
        fs::create_directories(home.Path());
        home.Write("ViewConfig.ini", text);
        TConfiguration config;
        // The third argument is the shipped file to fall back on. Each damaged copy is renamed to
        // ".broken" and replaced by the shipped text, and the shipped login (3, COM2, false) is
        // loaded with one warning.
        config.Load(ParseCommandLine({}, false), user, shipped);
        EXPECT_EQ(config.StoredLogin(), (TLoginSettings{3, "COM2", false})) << text;
        EXPECT_EQ(home.Read("ViewConfig.ini.broken"), text);
        EXPECT_EQ(home.Read("ViewConfig.ini"), program_.Read("ViewConfig.ini"));
        ASSERT_EQ(config.Warnings().size(), 1u) << text;
        EXPECT_NE(config.Warnings()[0].find(user + " could not be read"), std::string::npos) << config.Warnings()[0];
        EXPECT_NE(config.Warnings()[0].find("kept as " + user + ".broken and replaced"), std::string::npos);
    }
    // An earlier kept copy stays; a FIFO in the file's place is refused at once, not waited on.
    fs::remove(user);
    ASSERT_EQ(mkfifo(user.c_str(), 0600), 0);
    TConfiguration config;
    config.Load(ParseCommandLine({}, false), user, shipped);
    EXPECT_EQ(home.Read("ViewConfig.ini.broken"), "[A 1 2 ]");
    EXPECT_EQ(fs::status(home.Path() / "ViewConfig.ini.broken2").type(), fs::file_type::fifo);
    ASSERT_EQ(config.Warnings().size(), 1u);
    EXPECT_NE(config.Warnings()[0].find("is not a regular file"), std::string::npos) << config.Warnings()[0];
    // The shipped file has nothing behind it: its damage still stops start-up.
    program_.Write("ViewConfig.ini", "junk");
    // LoadError passes no shipped file, so a damaged program file stops loading with the
    // missing-section error.
    EXPECT_EQ(LoadError(), "TProgramRegistry.GetDirKey: key ViewConfig not found");
}

// The link is kept and its target is rewritten. The target's read-only permissions stay as they
// were, unlike the plain read-only file above, which gains owner write.
TEST_F(ConfigurationTest, ASymlinkedFileHasItsTargetReplacedAndNoPermissionsChanged) {
    tarvik::testing::TempDir elsewhere;
    elsewhere.Write("real.ini", program_.Read("ViewConfig.ini"));
    const fs::path target = elsewhere.Path() / "real.ini";
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    fs::remove(program_.Path() / "ViewConfig.ini");
    fs::create_symlink(target, program_.Path() / "ViewConfig.ini");
    LoadConfig();
    EXPECT_TRUE(config_.WriteBack(config_.StartViewSettings(), TLoginSettings{1, "COM4", true}, std::nullopt));
    EXPECT_TRUE(fs::is_symlink(program_.Path() / "ViewConfig.ini"));
    EXPECT_NE(elsewhere.Read("real.ini").find("'COM4'"), std::string::npos);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::group_read);
}

TEST(ProgramDirsTest, UserFoldersFollowXdgThenHome) {
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // The old values are copied into strings, because setenv may invalidate the pointers from
    // getenv.
    const std::string xdg = saved_xdg ? saved_xdg : "", home_value = saved_home ? saved_home : "";
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    setenv("HOME", "/home/u", 1);
    // An absolute XDG_CONFIG_HOME is used with "tarvik/" added. A relative one falls back to
    // HOME/.config.
    EXPECT_EQ(UserConfigDir(), "/x/conf/tarvik/");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(UserConfigDir(), "/home/u/.config/tarvik/");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(UserStateDir(), "/home/u/.local/state/tarvik/");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With neither variable set there is no user folder, and the result is empty.
    EXPECT_EQ(UserConfigDir(), "");
    // Only variables that existed before the test are set back. The others stay unset, as unsetenv
    // left them.
    if (saved_xdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    if (saved_home) setenv("HOME", home_value.c_str(), 1);
}

}  // namespace
}  // namespace tarvik::app
