// The "log" procedure.
#include "scripttasks/log_procedure.h"

#include "debuglog/debug_manager.h"
#include "script/interp/context_impl.h"

namespace tarvik::scripttasks {

// The operand is popped before the manager is looked up, so it is consumed even when no debug
// manager exists and nothing is written.
void TSLScriptLogProcedure::Execute(script::TSLContext& context) {
    const std::string text = context.Interface().PopString();
    if (debuglog::TDebugManager* manager = debuglog::CurrentDebugManager()) manager->WriteLine(kScriptLogId, "***INFO: " + text);
}

}  // namespace tarvik::scripttasks
