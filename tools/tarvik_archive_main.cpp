// tarvik-archive: hands its arguments to the archive commands of the script library.
#include <iostream>
#include <string>
#include <vector>

#include "script/storage/archive_tool.h"

int main(int argc, char** argv) {
    return tarvik::script::RunArchiveTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
