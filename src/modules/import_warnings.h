// The import warnings of the last configuration load: the list the parameter import fills, the
// configuration file it came from, and the log file written from it (the model behind the window
// "Parameter Import Log").
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tarvik::modules {

enum class TImpWarnKind : uint8_t { Info = 1, Warning = 2, Change = 3 };

struct TImpWarnItem {
    TImpWarnKind kind = TImpWarnKind::Info;
    std::string path;
    uint32_t upid = 0;
    std::string message;
};

class TImportWarnings {
public:
    void ClearWarnings() { items_.clear(); }
    void AddWarning(TImpWarnKind kind, std::string path, std::string message, uint32_t upid);
    size_t WarningCount() const noexcept { return items_.size(); }
    const std::vector<TImpWarnItem>& Items() const noexcept { return items_; }

    // The configuration file of the last load, as given (with its folder).
    const std::string& ConfigFileName() const noexcept { return config_file_; }
    void SetConfigFileName(std::string name) { config_file_ = std::move(name); }
    // The log file written last.
    const std::string& LogFileName() const noexcept { return log_file_; }

    // The log's text at `now` (local time).
    std::string LogText(const std::tm& now) const;
    // "ImpLog_" + yyyymmdd + "_" + hhmmss + ".log".
    static std::string AutomaticLogName(const std::tm& now);
    // Writes the log file (replacing one of that name, atomically) and keeps its name. Raises
    // EInOutError when it cannot be written, for example when its folder does not exist.
    void WriteLog(const std::string& path, const std::tm& now);

private:
    std::vector<TImpWarnItem> items_;
    std::string config_file_;
    std::string log_file_;
};

// The process-wide list (main thread only).
TImportWarnings& ImportWarnings();

// A UPID as the log and its window show it: four hexadecimal digits and "h".
std::string UpidText(uint32_t upid);

// "Info", "Warning" or "Change".
const char* KindText(TImpWarnKind kind);

}  // namespace tarvik::modules
