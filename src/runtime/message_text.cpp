// Writing and reading the command/parameter text of messages.
#include "runtime/message_text.h"

#include "platform/exception.h"
#include "runtime/message.h"

namespace tarvik::runtime {
namespace {
constexpr uint8_t kTab = 9;
constexpr uint8_t kCR = 13;
}  // namespace

// The writer keeps the fresh message but never releases it; whoever takes Message() owns it.
TMxMessage* TMessageWriter::NewMessage() {
    message_ = MxNewMessage();
    return message_;
}

void TMessageWriter::PutCommand(std::string_view s) {
    if (s.empty()) throw Exception("PutCommand: Empty Data");
    // A TAB or CR inside would split the text into other commands or parameters.
    if (s.find_first_of("\t\r") != std::string_view::npos) throw Exception("PutCommand: TAB or CR in data");
    // A CR goes only between commands. PutCommand("a"), PutParameter("x"), PutCommand("b") gives
    // "a", TAB, "x", CR, "b".
    if (message_->Size() > 0) message_->AppendByte(kCR);
    message_->Data.Append(s);
}

void TMessageWriter::PutParameter(std::string_view s) {
    if (s.empty()) throw Exception("TMessageWriter.PutParameter: Empty Data");
    if (s.find_first_of("\t\r") != std::string_view::npos)
        throw Exception("TMessageWriter.PutParameter: TAB or CR in data");
    // The text must start with a command, so a parameter on an empty message is refused.
    if (message_->Size() == 0) throw Exception("TMessageWriter.PutParameter: need a PutCommand first");
    message_->AppendByte(kTab);
    message_->Data.Append(s);
}

void TMessageReader::SetMessage(TMxMessage* message) noexcept {
    message_ = message;
    cursor_.Init(message ? &message->Data : nullptr);
}

void TMessageReader::ReleaseMessage() {
    TMxMessage* m = message_;
    // The reader is cleared before the release, so if the release raises it is no longer left
    // pointing at that message.
    SetMessage(nullptr);
    MxReleaseMessageIfAny(m);
}

bool TMessageReader::GetCommand(std::string& s) {
    s.clear();
    if (cursor_.EndOfBuffer()) return false;
    // Past the start, the rest of the current command and its parameters is skipped up to and
    // including the next CR; at position 0 the first command is read directly.
    if (cursor_.Position() != 0) {
        while (!cursor_.EndOfBuffer()) {
            uint8_t b = cursor_.GetByte();
            cursor_.Increment();
            if (b == kCR) break;
        }
    }
    if (!cursor_.EndOfBuffer()) ReadToken(s);
    return !s.empty();
}

bool TMessageReader::GetParameter(std::string& s) {
    s.clear();
    // A parameter follows only when the cursor stands on a TAB, right after a command or a
    // previous parameter; at position 0 nothing has been read yet.
    if (cursor_.EndOfBuffer() || cursor_.Position() == 0 || cursor_.GetByte() != kTab) return false;
    cursor_.Increment();
    if (!cursor_.EndOfBuffer()) ReadToken(s);
    return !s.empty();
}

void TMessageReader::ReadToken(std::string& s) {
    while (!cursor_.EndOfBuffer()) {
        uint8_t b = cursor_.GetByte();
        // The separator is not consumed, so the next GetParameter or GetCommand sees where the
        // token ended.
        if (b == kTab || b == kCR) break;
        s.push_back(static_cast<char>(b));
        cursor_.Increment();
    }
}

}  // namespace tarvik::runtime
