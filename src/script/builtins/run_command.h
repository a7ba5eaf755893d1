// The run mode of tarvik-script: decode a script file, run its root block to completion in a
// fresh context (waits honoured with the real clock), and write the operand stack. Its parts
// serve the application's start scripts too, so that both programs load, run, report and
// write a script's result the same way.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "script/objects/composite.h"
#include "script/interp/context_impl.h"

namespace tarvik::script {

// Success: the operand stack in the notation, bottom first, and a newline to out; kExitSuccess.
// An uncaught script error: "[file, line] Runtime error: message" (or "Runtime error: message"
// without a position) to err; kExitScriptError. A file that cannot be read or decoded, or whose
// root is not a block: the message to err; kExitUnreadable.
int RunScriptCommand(const std::string& path, std::ostream& out, std::ostream& err);

// The text a script's uncaught failure is reported with: "[file, line] Runtime error: message"
// with the file-name part of the source and the line of the failing token (the context's error
// position, else the current raw token), "Runtime error: message" when neither has debug
// information, and "Runtime error: internal error" when the text cannot be built.
std::string RuntimeErrorText(const TSLContextImplementation& context, const std::string& message) noexcept;

// The root block of a script file read through the storage manager; raises the storage or
// syntax error, or "<file>: the root object is not a block".
Ref<TSLBlock> LoadScriptBlock(const std::string& path);

// One script run in a fresh context, a slice at a time: the caller decides how a wait is
// waited (a sleep in the tool, a task sleep in the application).
class TScriptRun {
public:
    enum class TSlice { Finished, Yielded, Waiting };

    explicit TScriptRun(Ref<TSLBlock> block);
    // Runs one slice of about 10 ms. An uncaught script error raises a tarvik::Exception whose
    // message is "[file, line] Runtime error: message".
    TSlice Step();
    // While Waiting: how long the script waits, in ms; EndWait lets it go on.
    int32_t WaitTime() const { return context_->GetWaitTime(); }
    void EndWait() { context_->Resume(0); }
    // The final operand stack as the script tool writes it: the stack composite in the notation,
    // then a newline.
    void WriteOperandStack(std::ostream& out) const;
    TSLContextImplementation& Context() const noexcept { return *context_; }

private:
    Ref<TSLContextImplementation> context_;
};

}  // namespace tarvik::script
