// Test fixture for the configuration: a temporary program directory whose Archives\Config.sla
// is packed from files the test writes, with its own storage manager installed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/app_context.h"
#include "support/temp_dir.h"
#include "script/storage/archive_tool.h"
#include "script/storage/storage_manager.h"

namespace tarvik::app::testing {

inline const char* const kMainIni =
    "[D /ViewInfo [D /Name 'TvkCmdr' /InfoSystemLanguages [A 'English' 'German' ] ]"
    " /AUTOLOGIN [D /Auto #0 /Profile 'TarvikOnline' ] /COMMUNICATION [D /TP2BAUD 38400 ]"
    " /Devices [D /Profiles [D ] ] /Oscilloscope [D ] ]";
inline const char* const kVendorInfo =
    "[D /CompanyInfos [D /CompanyPrefix 'TVK' ] /ProductInfos [D /ProgramName 'Tarvik Commander' "
    "/ProgramVersion '1.2' ] ]";
inline const char* const kViewConfig =
    "[D /ViewConfig [D /Language 'English' /UnitSystem 'SI' /InfoSysLanguage 'English' /UPIDDispMode 'DEC'"
    " /RawDataDispMode 'HEX' ] /LoginConfig [D /DevMACID 3 /PortName 'COM2' /ShowObjectInspector 'FALSE' ]"
    " /CANDriverConfig [D /InterfaceSelection 1 /BaudRateSelection 2 /TalkMasterMACID 5 ] ]";

class ConfigTest : public ::testing::Test {
protected:
    ConfigTest() : manager_(program_.Path().string()) {
        manager_.AddStandardPlugins();
        storage_entry_.emplace(platform::Provide<script::TStorageManager>(manager_));
        program_.Write("ViewConfig.ini", kViewConfig);
        PackConfig(kMainIni, kVendorInfo);
    }

    // Packs Archives\Config.sla from TvkCmdr.ini and VendorInfo.stx with these texts.
    void PackConfig(const std::string& main_ini, const std::string& vendor) {
        namespace fs = std::filesystem;
        fs::remove_all(source_.Path() / "Config");
        fs::create_directories(source_.Path() / "Config");
        fs::create_directories(program_.Path() / "Archives");
        source_.Write("Config/TvkCmdr.ini", main_ini);
        source_.Write("Config/VendorInfo.stx", vendor);
        std::ostringstream out, err;
        ASSERT_EQ(script::RunArchiveTool({"pack", program_ / "Archives/Config.sla", source_ / "Config"}, out, err), 0)
            << err.str();
    }

    tarvik::testing::TempDir program_;
    tarvik::testing::TempDir source_;
    script::TStorageManager manager_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> storage_entry_;
};

}  // namespace tarvik::app::testing
