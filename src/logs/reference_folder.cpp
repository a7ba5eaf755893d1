/*
 * Chooses the folder for reference documents: the program folder when it is writable, otherwise
 * the user's state folder.
 */
#include "logs/reference_folder.h"

#include "app/program_dirs.h"
#include "modules/module_environment.h"
#include "platform/files.h"

namespace tarvik::logs {

std::string ReferenceFolder() {
    std::string program_dir = modules::ModuleEnvironment().ProgramDir;
    if (program_dir.empty()) program_dir = platform::ProgramDir();
    const std::string base = app::IsWritableDirectory(program_dir) ? program_dir : app::UserStateDir();
    // "DOC/RefDoc" is appended directly, so the base folder must end with a separator.
    return base.empty() ? std::string() : base + "DOC/RefDoc";
}

}  // namespace tarvik::logs
