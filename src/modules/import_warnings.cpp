// The import warnings and their log file.
#include "modules/import_warnings.h"

#include "platform/datetime_format.h"
#include "platform/files.h"
#include "platform/text_format.h"

namespace tarvik::modules {

void TImportWarnings::AddWarning(TImpWarnKind kind, std::string path, std::string message, uint32_t upid) {
    // The arguments arrive as kind, path, message, upid but are stored in the item's field order:
    // kind, path, upid, message.
    items_.push_back({kind, std::move(path), upid, std::move(message)});
}

const char* KindText(TImpWarnKind kind) {
    switch (kind) {
        case TImpWarnKind::Info: return "Info";
        case TImpWarnKind::Warning: return "Warning";
        case TImpWarnKind::Change: return "Change";
    }
    // A value outside the three kinds is reported as "Info".
    return "Info";
}

std::string TImportWarnings::LogText(const std::tm& now) const {
    std::string text = "Date: " + platform::FormatDateTime("dd'.'mm'.'yyyy", now, 0) + "\n";
    text += "Time: " + platform::FormatDateTime("hh':'nn':'ss", now, 0) + "\n";
    text += "Configuration File Name: " + config_file_ + "\n";
    text += "\n";
    // With no warnings the log holds only the date, time and file name header, without the column
    // line.
    if (items_.empty()) return text;
    text += "Type of Message, UPID, Path, Message\n\n";
    for (const TImpWarnItem& w : items_) {
        // Each line reads, for example, "Warning,0012h, <path>, <message>"; there is no space
        // after the first comma.
        text += std::string(KindText(w.kind)) + "," + UpidText(w.upid) + ", " + w.path + ", " + w.message + "\n";
    }
    return text;
}

std::string UpidText(uint32_t upid) {
    // Only the low 16 bits are shown: 0x12 gives "0012h" and 0x12345 gives "2345h".
    std::string text = HexText(upid & 0xFFFF);
    text.insert(0, text.size() < 4 ? 4 - text.size() : 0, '0');
    return text + "h";
}

std::string TImportWarnings::AutomaticLogName(const std::tm& now) {
    return "ImpLog_" + platform::FormatDateTime("yyyymmdd'_'hhnnss", now, 0) + ".log";
}

void TImportWarnings::WriteLog(const std::string& path, const std::tm& now) {
    // log_file_ changes only once the write has succeeded, so a failed write keeps the previous
    // name.
    platform::WriteFileAtomically(path, LogText(now));
    log_file_ = path;
}

TImportWarnings& ImportWarnings() {
    // The list is allocated once and never deleted, so it stays usable while other statics are
    // being destroyed.
    static auto* warnings = new TImportWarnings;
    return *warnings;
}

}  // namespace tarvik::modules
