// The test runner for script text.
#include "script_test_support.h"

#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "script/notation.h"
#include "script/interpreter.h"

namespace tarvik::script::testing {

ScriptResult RunScript(std::string_view source) {
    ScriptResult result;
    {
        Ref<TSLContextImplementation> context = CreateContext();
        TSLInterpreter interpreter;
        try {
            std::string text = "[B " + std::string(source) + "\r]";
            Ref<TSLObject> root = DecodeText(text, true);
            context->PushBlock(Cast<TSLBlock>(root.get()));
            for (int slices = 0; !interpreter.Run(*context); ++slices) {
                if (context->GetState() == TContextState::Waiting) context->Resume(0);
                if (slices > 100000) throw Exception("test script did not finish");
            }
            result.ok = true;
            result.stack = EncodeToString(&context->OperandStack());
        } catch (const Exception& e) {
            result.error = e.Message();
        }
    }
    TRefObjManager::Instance().ReleasePool();
    return result;
}

std::string Eval(std::string_view source) {
    ScriptResult r = RunScript(source);
    return r.ok ? r.stack : "error: " + r.error;
}

}  // namespace tarvik::script::testing
