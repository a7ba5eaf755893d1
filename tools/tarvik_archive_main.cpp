// tarvik-archive: hands its arguments to the archive commands of the script library.
#include <iostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "script/storage/archive_tool.h"

int main(int argc, char** argv) {
    tarvik::platform::IgnoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    // The tool answers a missing command with its usage on the error stream and status 2; asked
    // for it, the usage goes to standard output and the program succeeds.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        return tarvik::script::RunArchiveTool({}, std::cout, std::cout) == 2 ? 0 : 1;
    return tarvik::script::RunArchiveTool(args, std::cout, std::cerr);
}
