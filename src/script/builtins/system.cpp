// Built-ins of the system group (being written).
#include "platform/exception.h"
#include "script/builtins/builtins.h"

namespace tarvik::script::builtins {
namespace {
// Raises a tarvik::Exception whose message is the built-in's name followed by ": not available
// yet", e.g. "chdir: not available yet"; being noreturn, it never comes back to its caller.
[[noreturn]] void Pending(const char* name) { throw Exception(std::string(name) + ": not available yet"); }
}  // namespace

// Each built-in of this group ignores its context, leaves the operand stack as it was and raises
// through Pending under its own script name.
void DoChDir(TSLContextImplementation&) { Pending("chdir"); }
void DoChFileExt(TSLContextImplementation&) { Pending("chfileext"); }
void DoCreateDir(TSLContextImplementation&) { Pending("createdir"); }
void DoDeleteFile(TSLContextImplementation&) { Pending("deletefile"); }
void DoDirectoryExists(TSLContextImplementation&) { Pending("directoryexists"); }
void DoExtFileExt(TSLContextImplementation&) { Pending("extfileext"); }
void DoExtFileName(TSLContextImplementation&) { Pending("extfilename"); }
void DoExtFilePath(TSLContextImplementation&) { Pending("extfilepath"); }
void DoFileExist(TSLContextImplementation&) { Pending("fileexist"); }
void DoFileGetAttr(TSLContextImplementation&) { Pending("filegetattr"); }
void DoFileSearch(TSLContextImplementation&) { Pending("filesearch"); }
void DoForceDirectories(TSLContextImplementation&) { Pending("forcedirectories"); }
void DoGetCurrentDir(TSLContextImplementation&) { Pending("getcurrentdir"); }
void DoGetDir(TSLContextImplementation&) { Pending("getdir"); }
void DoGetDirContents(TSLContextImplementation&) { Pending("getdircontents"); }
void DoRemoveDir(TSLContextImplementation&) { Pending("removedir"); }
void DoRenameFile(TSLContextImplementation&) { Pending("renamefile"); }
void DoSetCurrentDir(TSLContextImplementation&) { Pending("setcurrentdir"); }
// The date and time built-ins raise the same way, naming date, time or datetime.
void DoDate(TSLContextImplementation&) { Pending("date"); }
void DoTime(TSLContextImplementation&) { Pending("time"); }
void DoDateTime(TSLContextImplementation&) { Pending("datetime"); }
// The dialog and sound built-ins, msgdlg and beep, raise as well.
void DoMsgDlg(TSLContextImplementation&) { Pending("msgdlg"); }
void DoBeep(TSLContextImplementation&) { Pending("beep"); }
// The object loading, saving and import built-ins, loadobj through import, raise under their names
// like the rest of this group.
void DoLoadObj(TSLContextImplementation&) { Pending("loadobj"); }
void DoLoadStoObj(TSLContextImplementation&) { Pending("loadstoobj"); }
void DoSaveObj(TSLContextImplementation&) { Pending("saveobj"); }
void DoImport(TSLContextImplementation&) { Pending("import"); }

}  // namespace tarvik::script::builtins
