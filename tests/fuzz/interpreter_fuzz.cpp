// Fuzz target for the interpreter: arbitrary text is decoded as the elements of a block and run
// with a step budget. Whatever the script does, the run must end in a result or a clean failure:
// no crash, no sanitizer report, no hang.
//
// Built-ins that touch the file system or the user's desktop are removed first, so that fuzzing
// cannot delete, rename or create files.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"
#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "script/interp/interpreter.h"
#include "script/notation/notation.h"
#include "script/objects/record.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

// Every slice reads the clock a few times; each reading is a millisecond, so a slice ends after a
// few hundred tokens and the budget below bounds the run.
constexpr int kMaxSlices = 400;

// Empties every collection the context can reach (except the shared System and Create
// dictionaries), so that cycles a script built among its own objects are freed.
void BreakCycles(TSLContextImplementation& context, TSLBlock& script) {
    std::vector<Ref<TSLCollection>> seen;
    std::unordered_set<const TSLCollection*> known;
    std::vector<TSLObject*> todo{&context.OperandStack(), &context.DictionaryStack(), &context.Namespaces(), &script};
    auto visit = [&](TSLObject* obj) {
        auto* c = TryCast<TSLCollection>(obj);
        if (!c || c == &SystemDictionary() || c == &ClassFactoryDictionary()) return;
        if (!known.insert(c).second) return;
        seen.emplace_back(c);
        todo.push_back(c);
    };
    while (!todo.empty()) {
        TSLObject* obj = todo.back();
        todo.pop_back();
        auto* c = TryCast<TSLCollection>(obj);
        if (!c) continue;
        if (auto* r = TryCast<TSLRecord>(c)) {
            visit(r->Type());
            visit(r->Values());
            continue;
        }
        for (int32_t i = 0; i < c->GetCount(); ++i) visit(c->GetObjAtIndex(i));
    }
    for (auto& c : seen) {
        if (auto* r = TryCast<TSLRecord>(c.get())) {
            if (r->Values()) r->Values()->Clear();
        } else {
            c->Clear();
        }
    }
}

bool Sandbox() {
    static const char* const kUnsafe[] = {"chdir",      "setcurrentdir",  "createdir", "removedir", "deletefile",
                                          "renamefile", "forcedirectories", "saveobj",   "loadobj",   "loadstoobj",
                                          "import",     "getdircontents", "filesearch", "msgdlg",   "beep"};
    for (const char* name : kUnsafe)
        if (SystemDictionary().HasName(name)) SystemDictionary().RemoveObject(name);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sandboxed = Sandbox();
    (void)sandboxed;
    static platform::FakeClock clock;
    clock.SetStepPerReading(1);
    platform::Clock::Install(&clock);
    {
        std::string text = "[B " + std::string(reinterpret_cast<const char*>(data), size) + "\r]";
        Ref<TSLObject> root;
        try {
            root = DecodeText(text, true);
        } catch (const Exception&) {
        }
        if (auto* block = TryCast<TSLBlock>(root.get())) {
            Ref<TSLContextImplementation> context = CreateContext();
            TSLInterpreter interpreter;
            try {
                context->PushBlock(block);
                for (int slice = 0; slice < kMaxSlices && !interpreter.Run(*context); ++slice) {
                    if (context->GetState() == TContextState::Waiting) context->Resume(0);
                    TRefObjManager::Instance().ReleasePool();
                }
            } catch (const Exception&) {
            }
            // Cycles a script made among its own objects cannot be freed by counting; break them
            // so that the leak checker sees only real leaks.
            BreakCycles(*context, *block);
            context->ExecutionStack().Clear();
        }
    }
    TRefObjManager::Instance().ReleasePool();
    platform::Clock::Install(nullptr);
    return 0;
}
