// The "log" procedure that a script task adds to its context: operands s (string) → nothing;
// writes "***INFO: " + s as one line to the debug log under the script lines' id.
#pragma once

#include <cstdint>

#include "script/interp/procedure_objects.h"

namespace tarvik::scripttasks {

// The debug-log id of every line a script task writes: the "log" procedure's lines and its
// runtime errors.
inline constexpr uint16_t kScriptLogId = 0x0010;

class TSLScriptLogProcedure final : public script::TSLInternalProcedure {
    TSL_CLASS(TSLScriptLogProcedure, TSLInternalProcedure)

    TSLScriptLogProcedure() = default;
    void Execute(script::TSLContext& context) override;
};

}  // namespace tarvik::scripttasks
