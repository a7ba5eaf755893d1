// The test runner for script text.
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "script/notation/notation.h"
#include "script/interp/interpreter.h"

namespace tarvik::script::testing {

namespace {

// One run of source in a fresh context: Run (the fast path between clock checks), or Step one
// token at a time (the general loop the debugger drives).
ScriptResult RunOnce(std::string_view source, bool stepping) {
    ScriptResult result;
    {
        // The context and interpreter live in this inner scope, so their references are gone
        // before the pool is drained below.
        Ref<TSLContextImplementation> context = CreateContext();
        TSLInterpreter interpreter;
        try {
            // The source becomes the elements of one block in the notation, e.g. "1 2 add" becomes
            // "[B 1 2 add\r]", which is decoded and pushed as the block to execute.
            std::string text = "[B " + std::string(source) + "\r]";
            Ref<TSLObject> root = DecodeText(text, true);
            context->PushBlock(Cast<TSLBlock>(root.get()));
            // Step advances one token per call and so needs far more calls than Run. Either limit
            // stops a script that never finishes with a failure instead of hanging the test.
            const int64_t limit = stepping ? 100000000 : 100000;
            // The loop ends when Run or Step answers true. Each false answer counts as one call
            // against the limit.
            for (int64_t calls = 0; !(stepping ? interpreter.Step(*context) : interpreter.Run(*context)); ++calls) {
                if (context->GetState() == TContextState::Waiting) context->Resume(0);
                if (calls > limit) throw Exception("test script did not finish");
            }
            result.ok = true;
            result.stack = EncodeToString(&context->OperandStack());
        } catch (const Exception& e) {
            result.error = e.Message();
        }
    }
    // The pool is drained after success and after failure alike, once the context and root have
    // dropped their references.
    TRefObjManager::Instance().ReleasePool();
    return result;
}

}  // namespace

ScriptResult RunScript(std::string_view source) {
    ScriptResult fast = RunOnce(source, false);
    const ScriptResult stepped = RunOnce(source, true);
    // All three fields must match. On a mismatch the test fails with both results shown, but the
    // fast run's result is still returned to the caller.
    if (fast.ok != stepped.ok || fast.stack != stepped.stack || fast.error != stepped.error)
        ADD_FAILURE() << "Run and Step differ for: " << source << "\n  Run:  " << (fast.ok ? fast.stack : "error: " + fast.error)
                      << "\n  Step: " << (stepped.ok ? stepped.stack : "error: " + stepped.error);
    return fast;
}

ScriptResult RunScriptFastPathOnly(std::string_view source) { return RunOnce(source, false); }

namespace {
std::string StackOrError(const ScriptResult& r) { return r.ok ? r.stack : "error: " + r.error; }
}  // namespace

std::string Eval(std::string_view source) { return StackOrError(RunScript(source)); }

std::string EvalOnce(std::string_view source) { return StackOrError(RunScriptFastPathOnly(source)); }

}  // namespace tarvik::script::testing
