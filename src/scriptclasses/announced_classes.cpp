// The classes the start-up announces, in the order it announces them: the one place a script
// class joins the application. A class adds its row here (and its library to this folder's CMake
// file); nothing else needs to know it.
#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "scriptclasses/block_script_objects.h"
#include "scriptclasses/comm_class.h"
#include "scriptclasses/curve_script_object.h"
#include "scriptclasses/device_script_object.h"
#include "scriptclasses/dll_script_class.h"
#include "scriptclasses/loader_script_object.h"
#include "scriptclasses/log_file_class.h"
#include "scriptclasses/log_memo_class.h"
#include "scriptclasses/log_script_object.h"
#include "scriptclasses/osci_script_object.h"
#include "scriptclasses/parameter_script_object.h"
#include "scriptclasses/script_classes.h"
#include "scriptclasses/status_script_object.h"
#include "scriptclasses/talk_script_object.h"
#include "scriptclasses/timer_class.h"
#include "scriptclasses/unit_script_objects.h"
#include "scriptclasses/variable_script_object.h"

namespace tarvik::scriptclasses {
namespace {

struct TAnnouncedClass {
    const char* name;
    script::TScriptClass& (*script_class)();
    intptr_t parameter;
};

// Start-up order. Rows still to come stand as comments in their places.
const TAnnouncedClass kAnnouncedClasses[] = {
    // "ArchiveManager"
    {"BlockReader", BlockReaderScriptClass, 0},
    {"BlockWriter", BlockWriterScriptClass, 0},
    {"Comm", CommScriptClass, 0},
    {"Device", DeviceScriptClass, 0},
    // "FileDialog"
    // "Form"
    {"LogFile", LogFileScriptClass, 0},
    {"LogMemo", LogMemoScriptClass, 0},
    {"ParameterService", ParameterServiceScriptClass, 0},
    // "StorageObjectManager"
    {"TalkInterface", TalkScriptClass, 0},
    {"Timer", TimerScriptClass, 0},
    {"UnitService", UnitScriptClass, 0},
    {"DriveService", DriveScriptClass, 0},
    // "EventDispatcher"
    // "PrintService"
    // Ours: the loader's script client.
    {"LoaderService", LoaderScriptClass, 0},
    // Ours: the variable service's script client.
    {"VariableService", VariableScriptClass, 0},
    // Ours: the oscilloscope's script client.
    {"OsciService", OsciScriptClass, 0},
    // Ours: the error and message logs' script clients (the parameter picks the log).
    {"ErrorsService", ErrorsScriptClass, 0},
    {"MessagesService", MessagesScriptClass, 1},
    // Ours: curves made, edited and written by scripts.
    {"Curve", CurveScriptClass, 0},
    // Ours: the status service's script client.
    {"StatusService", StatusScriptClass, 0},
};

}  // namespace

void AnnounceScriptClasses() {
    for (const TAnnouncedClass& entry : kAnnouncedClasses) {
        script::TScriptClass& script_class = entry.script_class();
        if (auto* known = script::TryCast<script::TSLScriptClassFactory>(
                script::ClassFactoryDictionary().Find(entry.name));
            known && known->ScriptClass() == &script_class)
            continue;  // announced by an earlier start-up in this process
        script::AnnounceScriptClass(entry.name, script_class, entry.parameter);
    }
    if (!script::SystemDictionary().HasName("loadclass"))
        script::AddSystemProcedure("loadclass", *NewLoadClassProcedure());
}

}  // namespace tarvik::scriptclasses
