// The run command: the script tool's way of running a file like a script task would.
#include "script/builtins/run_command.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_table.h"
#include "script/storage/decode_command.h"
#include "script/interp/interpreter.h"
#include "script/notation/notation.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script {
namespace {

std::string FileNamePart(const std::string& path) {
    // Both slash kinds count as separators. A path without either is returned whole.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The whole body is guarded so the noexcept promise holds. Any failure while building the text
// gives the generic internal-error message.
std::string RuntimeErrorText(const TSLContextImplementation& context, const std::string& message) noexcept {
    try {
        const TSLObject* position = context.GetErrorPosition();
        // When there is no error position, or it has no debug info, the top tokenizer's raw token
        // is used instead.
        if (!position || !position->GetDbgInfo()) {
            const TSLTokenizer* top = context.TopTokenizer();
            position = top ? top->RawToken() : nullptr;
        }
        const TDbgInfo* info = position ? position->GetDbgInfo() : nullptr;
        const std::string source = info ? CurrentStorageManager().GetIDManager().NameOf(info->GetStorageID()) : "";
        // Without a source name the message carries no position, for example "Runtime error: x".
        // With one it reads "[main.tsl, 12] Runtime error: x".
        if (!source.empty())
            return Format("[%s, %d] Runtime error: %s", FileNamePart(source), info->GetTokLine(), message);
        return "Runtime error: " + message;
    } catch (...) {
        return "Runtime error: internal error";
    }
}

Ref<TSLBlock> LoadScriptBlock(const std::string& path) {
    Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(path, kAccessRead, true);
    Ref<TSLObject> root(storage->GetData());
    // The root object of the stored file must be a block. Anything else, or nothing, raises with
    // the file name.
    if (!root || !root->Is<TSLBlock>()) throw Exception(Format("%s: the root object is not a block", FileNamePart(path)));
    return Ref<TSLBlock>(static_cast<TSLBlock*>(root.get()));
}

TScriptRun::TScriptRun(Ref<TSLBlock> block) : context_(CreateContext()) {
    context_->Debug = true;
    // The block is pushed onto the fresh context. Each Step then runs it further.
    context_->PushBlock(block.get());
}

TScriptRun::TSlice TScriptRun::Step() {
    try {
        // A new interpreter serves each slice, and all run state lives in context_. Run returns
        // true once the script has finished.
        TSLInterpreter interpreter;
        if (interpreter.Run(*context_)) return TSlice::Finished;
    } catch (const std::exception& e) {
        // Any std::exception is raised again as an Exception whose text carries the script
        // position.
        throw Exception(RuntimeErrorText(*context_, e.what()));
    }
    // An unfinished slice is Waiting when the context waits, and Yielded otherwise.
    return context_->GetState() == TContextState::Waiting ? TSlice::Waiting : TSlice::Yielded;
}

void TScriptRun::WriteOperandStack(std::ostream& out) const {
    // Writes the encoded operand stack as one line and flushes it.
    out << EncodeToString(&context_->OperandStack()) << '\n';
    out.flush();
}

// Load failures give kExitUnreadable, failures while running give kExitScriptError, and a finished
// run gives kExitSuccess.
int RunScriptCommand(const std::string& path, std::ostream& out, std::ostream& err) {
    Ref<TSLBlock> block;
    try {
        block = LoadScriptBlock(path);
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitUnreadable;
    }
    try {
        TScriptRun run(block);
        for (;;) {
            const TScriptRun::TSlice slice = run.Step();
            // Each slice is a task step: what it auto-released can go now.
            TRefObjManager::Instance().ReleasePool();
            if (slice == TScriptRun::TSlice::Finished) break;
            if (slice == TScriptRun::TSlice::Waiting) {
                // Sleeps only for a positive WaitTime. EndWait is called before the next Step
                // either way.
                if (run.WaitTime() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(run.WaitTime()));
                run.EndWait();
            }
        }
        // The operand stack is written only after the script has finished without raising.
        run.WriteOperandStack(out);
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitScriptError;
    }
    // Releases the pool once more after the output has been written.
    TRefObjManager::Instance().ReleasePool();
    return kExitSuccess;
}

}  // namespace tarvik::script
