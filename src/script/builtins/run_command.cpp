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
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RuntimeErrorText(const TSLContextImplementation& context, const std::string& message) {
    const TSLObject* position = context.GetErrorPosition();
    const TDbgInfo* info = position ? position->GetDbgInfo() : nullptr;
    const std::string source = info ? CurrentStorageManager().GetIDManager().NameOf(info->GetStorageID()) : "";
    if (!source.empty()) return Format("[%s, %d] Runtime error: %s", FileNamePart(source), info->GetTokLine(), message);
    return "Runtime error: " + message;
}

}  // namespace

int RunScriptCommand(const std::string& path, std::ostream& out, std::ostream& err) {
    Ref<TSLBlock> block;
    try {
        Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(path, kAccessRead, true);
        Ref<TSLObject> root(storage->GetData());
        if (!root || !root->Is<TSLBlock>())
            throw Exception(Format("%s: the root object is not a block", FileNamePart(path)));
        block = Ref<TSLBlock>(static_cast<TSLBlock*>(root.get()));
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitUnreadable;
    }

    Ref<TSLContextImplementation> context = CreateContext();
    context->Debug = true;
    TSLInterpreter interpreter;
    try {
        context->PushBlock(block.get());
        while (!interpreter.Run(*context)) {
            // Each slice is a task step: what it auto-released can go now.
            TRefObjManager::Instance().ReleasePool();
            if (context->GetState() == TContextState::Waiting) {
                const int32_t ms = context->GetWaitTime();
                if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                context->Resume(0);
            }
        }
        out << EncodeToString(&context->OperandStack()) << '\n';
        out.flush();
    } catch (const std::exception& e) {
        err << RuntimeErrorText(*context, e.what()) << '\n';
        return kExitScriptError;
    }
    TRefObjManager::Instance().ReleasePool();
    return kExitSuccess;
}

}  // namespace tarvik::script
