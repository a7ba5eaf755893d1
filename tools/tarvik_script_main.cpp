// tarvik-script: parses the command line and hands the work to the script library.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "script/storage/decode_command.h"
#include "script/builtins/run_command.h"

namespace {

// Shown on standard output when asked for with --help or -h, and on the error stream for any
// malformed command line.
constexpr const char* kUsage = "usage: tarvik-script FILE\n       tarvik-script --decode FILE\n";

}  // namespace

int main(int argc, char** argv) {
    tarvik::platform::IgnoreFileSizeSignal();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() == 2 && args[0] == "--decode")
        return tarvik::script::RunDecodeCommand(std::string(args[1]), std::cout, std::cerr);
    // Only a single argument not starting with "--" is taken as a script, so unknown options fall
    // through to the usage message.
    if (args.size() == 1 && !args[0].starts_with("--"))
        return tarvik::script::RunScriptCommand(std::string(args[0]), std::cout, std::cerr);
    std::cerr << kUsage;
    // No arguments, extra arguments or unknown options all print the usage and return the
    // unreadable status.
    return tarvik::script::kExitUnreadable;
}
