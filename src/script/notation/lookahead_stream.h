// TSLLookaheadStream: the decoder's view of a char stream, with one character of unread and
// the line counter that syntax errors and debug information report.
//
// Lines are counted at CR, and at LF that does not follow a CR, so CR, CR-LF and LF files all
// count alike. The wrapped stream is read in blocks, in place when it keeps its bytes in memory,
// else into a private buffer. Sync gives the bytes read ahead back (and drops a block borrowed in
// place; every decode ends with it), so after a decode the wrapped stream stands right after the
// last character the decoder consumed, as if it had been read one character at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "script/notation/char_stream.h"

namespace tarvik::script {

class TSLLookaheadStream final : public TSLObject {
    TSL_CLASS(TSLLookaheadStream, TSLObject)

    explicit TSLLookaheadStream(TSLCharStream* stream = nullptr, bool auto_release = false);
    ~TSLLookaheadStream() override;

    // Gives back what was read ahead from the old stream, then wraps the new one (retained);
    // clears the unread flag and restarts the line counter at 1.
    void SetStream(TSLCharStream* stream);
    TSLCharStream* GetWrappedStream() const noexcept { return stream_; }

    // The pending unread character, else the next one of the wrapped stream. At the end of the
    // wrapped stream it raises whatever the wrapped stream raises.
    char ReadChar() {
        int c;
        if (pending_) {
            pending_ = false;
            c = last_;
        } else {
            if (cur_ == end_) return ReadSlow();
            before_last_ = last_;
            c = last_ = static_cast<unsigned char>(*cur_++);
        }
        if (EndsLine(c)) ++line_;
        return static_cast<char>(c);
    }
    // Makes the last character pending again; only one character can be pending.
    void UnreadChar();
    bool IsEof() const {
        if (pending_ || cur_ != end_) return false;
        return !stream_ || stream_->IsEof();
    }
    // The next character without consuming it, or -1 at the end.
    int PeekChar() {
        if (pending_) return last_;
        if (cur_ == end_ && !Refill()) return -1;
        return static_cast<unsigned char>(*cur_);
    }

    // Fast path for scanners: the bytes that can be read without a refill (none while a
    // character is pending; PeekChar refills). Consume(n) reads the first n of them as n calls
    // of ReadChar would, line counting included.
    std::string_view Buffered() const noexcept {
        return pending_ ? std::string_view() : std::string_view(cur_, static_cast<size_t>(end_ - cur_));
    }
    void Consume(size_t n) noexcept {
        int prev = last_;
        for (const char* p = cur_; p != cur_ + n; ++p) {
            const int c = static_cast<unsigned char>(*p);
            if (c == '\r' || (c == '\n' && prev != '\r')) ++line_;
            prev = c;
        }
        ConsumeInLine(n);
    }

    // Consume for bytes known to hold no CR and no LF (numbers, names): nothing to count.
    void ConsumeInLine(size_t n) noexcept {
        if (n == 0) return;
        before_last_ = n >= 2 ? static_cast<unsigned char>(cur_[n - 2]) : last_;
        last_ = static_cast<unsigned char>(cur_[n - 1]);
        cur_ += n;
    }

    // Position of the next character: wrapped position plus offset, minus one while a character
    // is pending.
    int64_t GetPos() const;
    int32_t GetLine() const noexcept { return line_; }
    uint16_t GetStorageID() const noexcept { return stream_ ? stream_->GetStorageID() : 0; }
    void SetPosOffset(int64_t offset) noexcept { offset_ = offset; }

    // Seeks the wrapped stream back over the bytes buffered but not yet read.
    void Sync();

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    bool EndsLine(int c) const noexcept { return c == '\r' || (c == '\n' && before_last_ != '\r'); }
    char ReadSlow();
    bool Refill();

    TSLCharStream* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    // The current block: in buffer_, or in the wrapped stream's own memory when it lends it.
    const char* block_ = nullptr;
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    // Wrapped position of block_[0]; meaningful while the block holds bytes.
    int64_t base_pos_ = 0;
    int64_t offset_ = 0;
    // The last character delivered and the one before it, -1 for none.
    int last_ = -1;
    int before_last_ = -1;
    bool pending_ = false;
    int32_t line_ = 1;
};

}  // namespace tarvik::script
