// Runs script text in a fresh context for tests: the result is the operand stack in the
// notation, or the message of the failure that ended the run.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::script::testing {

struct ScriptResult {
    bool ok = false;
    std::string stack;  // the operand stack encoded as a stack, bottom first: "[S 1 2 ] "
    std::string error;  // the failure's message when !ok
};

// Runs `source` (the elements of a block, e.g. "1 2 add") to completion, once with Run (the fast
// path) and once more in a fresh context with Step (the general loop the debugger uses), and
// fails the current test when the two differ; answers the first. Waits end at once (the run
// resumes as if the time had passed). The auto-release pool is drained after each run.
ScriptResult RunScript(std::string_view source);
// Run alone, for scripts whose second run would see the first one's traces (files written,
// answers taken from the headless user interface, handle numbers, the clock).
ScriptResult RunScriptFastPathOnly(std::string_view source);

// The stack a successful run left, or "error: <message>": one string to compare in tables.
std::string Eval(std::string_view source);
// The same from RunScriptFastPathOnly.
std::string EvalOnce(std::string_view source);

}  // namespace tarvik::script::testing
