// Text contents of messages: commands separated by CR (13), each followed by TAB (9) and a
// parameter per parameter. Neither is ever empty, and neither contains TAB or CR.
#pragma once

#include <string>
#include <string_view>

#include "runtime/buffer.h"

namespace tarvik::runtime {

class TMxMessage;

class TMessageWriter {
public:
    // Takes a fresh message from the pool.
    TMxMessage* NewMessage();
    void SetMessage(TMxMessage* message) noexcept { message_ = message; }
    TMxMessage* Message() const noexcept { return message_; }
    void PutCommand(std::string_view s);
    void PutParameter(std::string_view s);

private:
    TMxMessage* message_ = nullptr;
};

class TMessageReader {
public:
    void SetMessage(TMxMessage* message) noexcept;
    TMxMessage* Message() const noexcept { return message_; }
    // Releases the message to the pool, if any.
    void ReleaseMessage();
    // The next command, skipping what is left of the current one; empty at the end.
    bool GetCommand(std::string& s);
    // The next parameter of the current command; empty when it has no more.
    bool GetParameter(std::string& s);

private:
    void ReadToken(std::string& s);
    TMxMessage* message_ = nullptr;
    TMxBufferPointer cursor_;
};

}  // namespace tarvik::runtime
