// The command line: the option dictionary ("-Name" and "-Name:Value", names ignoring case), the
// positional arguments, the run mode from the first argument, and the options of our own
// (-COMn:PATH, -OTP1:, -OTP2:, -CAN:, -Simulate, -DebugLog:FILE).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::app {

enum TRunMode : int { kRunNormal = 0, kRunClient = 1, kRunServer = 2, kRunDevelop = 3 };

class TCommandLine {
public:
    TCommandLine();

    // Option names compare without regard to case; values are strings.
    bool HasOption(std::string_view name) const;
    // The option's value; "" when the option is absent or has no value.
    std::string GetOption(std::string_view name) const;
    script::TSLDictionary& Options() const noexcept { return *options_; }
    script::TSLArray& Positional() const noexcept { return *positional_; }
    int RunMode() const noexcept { return run_mode_; }
    // "Error: Command Line Parameter Duplication of '-%s'" for each duplicate, in order.
    const std::vector<std::string>& Duplicates() const noexcept { return duplicates_; }

    // The device path given for a port name ("COM1".."COM8", "OTP1", "OTP2", "CAN", any case)
    // with -<port>:PATH; "" when none was given or the name is no port.
    std::string PortDevicePath(std::string_view port) const;
    // -Simulate: a simulated controller on COM1.
    bool Simulate() const { return HasOption("Simulate"); }
    // -DebugLog:FILE; "-" (also for -DebugLog without a value) means standard error; "" when
    // the option is absent.
    std::string DebugLogPath() const;

private:
    friend TCommandLine ParseCommandLine(const std::vector<std::string>& args, bool show_messages);
    script::Ref<script::TSLDictionary> options_;
    script::Ref<script::TSLArray> positional_;
    int run_mode_ = kRunNormal;
    std::vector<std::string> duplicates_;
};

// Parses the arguments after the program name. A duplicate option keeps its first value; with
// show_messages each duplicate is also shown in an error message box.
TCommandLine ParseCommandLine(const std::vector<std::string>& args, bool show_messages = true);

// The run mode a first argument selects: "CLIENT", "SERVER", "DEVELOP" in any case, else normal.
int RunModeOf(std::string_view first_argument);

}  // namespace tarvik::app
