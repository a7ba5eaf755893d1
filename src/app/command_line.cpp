// Command-line parsing: options, positional arguments and the run mode.
#include "app/command_line.h"

#include "platform/text_format.h"
#include "platform/ui.h"
#include "script/objects/object.h"

namespace tarvik::app {

using script::New;
using script::TSLArray;
using script::TSLDictionary;
using script::TSLString;

// Both containers exist from construction, so Options() and Positional() always have something to
// dereference.
TCommandLine::TCommandLine() : options_(New<TSLDictionary>()), positional_(New<TSLArray>()) {}

bool TCommandLine::HasOption(std::string_view name) const { return options_->HasName(name); }

std::string TCommandLine::GetOption(std::string_view name) const {
    const auto* value = script::TryCast<TSLString>(options_->Find(name));
    return value ? value->Text() : std::string();
}

std::string TCommandLine::PortDevicePath(std::string_view port) const {
    const std::string upper = UpperCase(port);
    // Only "COM" followed by a single digit from 1 to 8 is a COM port. "COM9" and "COM10" answer
    // "".
    const bool com = upper.size() == 4 && upper.starts_with("COM") && upper[3] >= '1' && upper[3] <= '8';
    if (!com && upper != "OTP1" && upper != "OTP2" && upper != "CAN") return {};
    // The lookup uses the upper-case name and relies on option names ignoring case, so "-com3:x"
    // is found.
    return GetOption(upper);
}

std::string TCommandLine::DebugLogPath() const {
    if (!HasOption("DebugLog")) return {};
    std::string path = GetOption("DebugLog");
    // "-DebugLog" without a colon is stored with an empty value, which maps to standard error.
    return path.empty() ? "-" : path;
}

int RunModeOf(std::string_view first_argument) {
    const std::string upper = UpperCase(first_argument);
    if (upper == "CLIENT") return kRunClient;
    if (upper == "SERVER") return kRunServer;
    if (upper == "DEVELOP") return kRunDevelop;
    return kRunNormal;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args, bool show_messages) {
    TCommandLine line;
    for (const std::string& arg : args) {
        // Every argument that does not start with "-" is positional, including a run-mode word
        // such as "SERVER".
        if (!arg.starts_with("-")) {
            line.positional_->Add(New<TSLString>(arg).get());
            continue;
        }
        // The split is at the first ":" only: a value may be a path with a drive letter.
        const size_t colon = arg.find(':');
        // The name lies between the dash and the first colon. "-COM1:C:\dev" gives name "COM1" and
        // value "C:\dev". Without a colon, the whole rest is the name and the value is "".
        const std::string name = arg.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
        const std::string value = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
        // The check follows the dictionary's name comparison, so "-can:a" after "-CAN:b" counts as
        // a duplicate and the first value stays.
        if (line.options_->HasName(name)) {
            std::string message = Format("Error: Command Line Parameter Duplication of '-%s'", name);
            if (show_messages)
                platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
            line.duplicates_.push_back(std::move(message));
            continue;
        }
        line.options_->SetObjWithName(name, New<TSLString>(value).get());
    }
    // The run mode always comes from the first argument, even when it is an option: "-Simulate
    // SERVER" runs in normal mode.
    if (!args.empty()) line.run_mode_ = RunModeOf(args.front());
    return line;
}

}  // namespace tarvik::app
