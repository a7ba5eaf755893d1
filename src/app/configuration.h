// TConfiguration: the configuration registries read at start and the view configuration
// written back at close.
//   A  the main configuration file archive://Archives\Config\TvkCmdr.ini (another name there with -INIFile)
//   B  the vendor information "archive://Archives\Config\VendorInfo.stx"
//   C, D, E  the view configuration file's sections ViewConfig, LoginConfig, CANDriverConfig
// A missing file or required section raises with a message naming it, which ends start-up.
// The view configuration is written at most once, at close, as one atomic replacement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/program_registry.h"
#include "app/view_settings.h"

namespace tarvik::app {

class TCommandLine;

// The main configuration file is looked for in this archive folder.
inline constexpr const char* kArchiveScheme = "archive://";
inline constexpr const char* kConfigArchiveFolder = "Archives\\Config\\";
inline constexpr const char* kDefaultIniFile = "TvkCmdr.ini";
inline constexpr const char* kVendorInfoName = "archive://Archives\\Config\\VendorInfo.stx";

// The login dialog's choices; the port is kept and compared by its name ("COM1", "CAN", or ""
// for offline), never by the caption a dialog shows for it.
struct TLoginSettings {
    int64_t dev_mac_id = 0;
    std::string port_name = "COM1";
    bool show_object_inspector = true;
    bool operator==(const TLoginSettings&) const = default;
};

struct TCanSettings {
    int64_t interface_selection = 0;
    int64_t baud_rate_selection = 0;
    int64_t talk_master_mac_id = 0;
    bool operator==(const TCanSettings&) const = default;
};

class TConfiguration {
public:
    // Reads A to E. The sections ViewInfo, AUTOLOGIN, COMMUNICATION, Devices and Oscilloscope of
    // A, CompanyInfos and ProductInfos of B and ViewConfig of the view configuration must exist.
    // A view configuration that cannot be read (a syntax error, no ViewConfig dictionary) is set
    // aside and re-seeded from shipped_view_config when that is another file, with a warning;
    // keys of the wrong kind are replaced by their defaults, each with a warning.
    void Load(const TCommandLine& command_line, const std::string& view_config_path,
              const std::string& shipped_view_config = {});

    TProgramRegistry& Main() noexcept { return main_; }
    TProgramRegistry& Vendor() noexcept { return vendor_; }
    TProgramRegistry& ViewConfig() noexcept { return view_; }
    TProgramRegistry& LoginConfig() noexcept { return login_; }
    TProgramRegistry& CanConfig() noexcept { return can_; }
    const std::string& MainFileName() const noexcept { return main_name_; }
    const std::string& ViewConfigPath() const noexcept { return view_path_; }

    // The view settings as read at start, and the fallbacks taken on the way.
    const TViewSettings& StartViewSettings() const noexcept { return start_view_; }
    const std::vector<std::string>& Warnings() const noexcept { return warnings_; }

    // Vendor information: a missing string reads as "", a missing CompanyID as 0.
    std::string ProgramName() const;
    std::string ProgramVersion() const;
    std::string VendorString(const char* section, const char* key) const;
    int64_t CompanyID() const;
    // ProgramName + " - " + ProgramVersion.
    std::string MainCaption() const { return ProgramName() + " - " + ProgramVersion(); }

    // The login settings stored in LoginConfig (defaults for missing keys).
    TLoginSettings StoredLogin() const;

    // At close: adds missing LoginConfig keys (and CANDriverConfig keys when a CAN driver is
    // present), takes over every group of values that differs from the stored one, and, when
    // anything changed, replaces the view configuration file once, atomically, with all three
    // sections as they are now. A read-only file is made writable first. Answers whether the
    // file was written; a failed write raises EInOutError and leaves the old file intact.
    bool WriteBack(const TViewSettings& view, const TLoginSettings& login, const std::optional<TCanSettings>& can);

private:
    void LoadViewConfig();

    TProgramRegistry main_, vendor_, view_, login_, can_;
    std::string main_name_;
    std::string view_path_;
    TViewSettings start_view_;
    std::vector<std::string> warnings_;
};

}  // namespace tarvik::app
