// Byte streams the notation is read from and written to: TSLCharStream, the in-memory
// TSLStringStream, and the binary helpers that archives use.
//
// Text is 8-bit: one character is one byte, no code page conversion. Besides the per-character
// operations every stream offers ReadBlock/WriteBlock, so that readers and writers that move many
// bytes (the lookahead stream, the encoder) pay one virtual call per block instead of per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/objects/object.h"

namespace tarvik::script {

class TSLCharStream : public TSLObject {
    TSL_CLASS(TSLCharStream, TSLObject)

    static constexpr int kModeRead = 0;
    static constexpr int kModeWrite = 1;
    static constexpr int kModeReadWrite = 2;

    using TSLObject::TSLObject;

    // 0 when the stream does not come from a registered storage object.
    uint16_t GetStorageID() const noexcept { return storage_id_; }
    void SetStorageID(uint16_t id) noexcept { storage_id_ = id; }

    // Opens for the mode at position 0.
    virtual void Reset(int mode) = 0;
    // Empties the stream and opens it for writing.
    virtual void Rewrite() = 0;
    virtual void Close() = 0;
    virtual int64_t GetPos() const = 0;
    virtual char ReadChar() = 0;
    virtual void WriteChar(char c) = 0;
    virtual void Seek(int64_t pos) = 0;
    virtual bool IsEof() const = 0;

    // Reads up to max bytes into dst and answers how many; 0 only at the end of the stream.
    // Raises what ReadChar raises for a stream that cannot be read.
    virtual size_t ReadBlock(char* dst, size_t max);
    // Writes the bytes as WriteChar would, one after the other.
    virtual void WriteBlock(const char* src, size_t count);
    // Reads up to max bytes where the stream keeps them, without copying: the view is valid
    // until the stream is next used or changed. Empty for a stream that keeps no such memory
    // (read it with ReadBlock) and at the end.
    virtual std::string_view ReadInPlace(size_t) { return {}; }

private:
    uint16_t storage_id_ = 0;
};

// A stream over one string held in memory. Writing at the end appends, before the end it
// overwrites.
class TSLStringStream : public TSLCharStream {
    TSL_CLASS(TSLStringStream, TSLCharStream)

    // Starts in read mode at position 0.
    explicit TSLStringStream(std::string text = {}, bool auto_release = false);

    const std::string& Text() const noexcept { return text_; }
    // Replaces the text and returns to read mode at position 0.
    void SetText(std::string text);
    // Hands the text out and leaves the stream empty in read mode.
    std::string TakeText();

    void Reset(int mode) override;
    void Rewrite() override;
    void Close() override;
    int64_t GetPos() const override { return static_cast<int64_t>(pos_); }
    char ReadChar() override;
    void WriteChar(char c) override;
    void Seek(int64_t pos) override;
    bool IsEof() const override { return pos_ >= text_.size(); }
    size_t ReadBlock(char* dst, size_t max) override;
    void WriteBlock(const char* src, size_t count) override;
    std::string_view ReadInPlace(size_t max) override;

private:
    void CheckRead() const;
    void CheckWrite() const;

    std::string text_;
    size_t pos_ = 0;
    int mode_ = kModeRead;
};

// Binary helpers for any char stream; multi-byte integers are written low byte first.
uint16_t ReadWord(TSLCharStream& stream);
void WriteWord(TSLCharStream& stream, uint16_t value);
int64_t ReadInt64(TSLCharStream& stream);
void WriteInt64(TSLCharStream& stream, int64_t value);
// Up to count characters; fewer at the end of the stream.
std::string ReadChars(TSLCharStream& stream, size_t count);
// Characters up to the end of the stream or up to a character of the set; that character is
// consumed and not returned.
std::string ReadUntil(TSLCharStream& stream, std::string_view terminators);
void WriteString(TSLCharStream& stream, std::string_view text);

}  // namespace tarvik::script
