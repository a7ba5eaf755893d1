// TSLCharStream's block defaults, TSLStringStream, and the binary stream helpers.
#include "script/notation/char_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {

// Reads one character at a time until max bytes are taken or IsEof answers true, so it answers 0
// only when the stream is already at its end; an unreadable stream raises from the first ReadChar.
size_t TSLCharStream::ReadBlock(char* dst, size_t max) {
    size_t n = 0;
    while (n < max && !IsEof()) dst[n++] = ReadChar();
    return n;
}

// Goes through WriteChar for each byte, so a subclass that overrides only WriteChar still gets
// correct block writes, only slower.
void TSLCharStream::WriteBlock(const char* src, size_t count) {
    for (size_t i = 0; i < count; ++i) WriteChar(src[i]);
}

// --- TSLStringStream

TSLStringStream::TSLStringStream(std::string text, bool auto_release)
    : TSLCharStream(auto_release), text_(std::move(text)) {}

// Position and mode are reset with the text, so a stream that was writing becomes readable from
// the start.
void TSLStringStream::SetText(std::string text) {
    text_ = std::move(text);
    pos_ = 0;
    mode_ = kModeRead;
}

// The moved-from string has no promised contents, so SetText({}) is what leaves the stream empty
// and in read mode.
std::string TSLStringStream::TakeText() {
    std::string out = std::move(text_);
    SetText({});
    return out;
}

// Keeps the text and only moves to the start: after Reset(kModeWrite) writes overwrite the old
// bytes from position 0 instead of truncating them, unlike Rewrite.
void TSLStringStream::Reset(int mode) {
    if (mode != kModeRead && mode != kModeWrite && mode != kModeReadWrite)
        throw Exception(Format("%s.Reset: illegal mode %d", ClassName(), mode));
    mode_ = mode;
    pos_ = 0;
}

void TSLStringStream::Rewrite() {
    text_.clear();
    pos_ = 0;
    mode_ = kModeWrite;
}

void TSLStringStream::Close() { SetText({}); }

void TSLStringStream::CheckRead() const {
    if (mode_ == kModeWrite) throw Exception(Format("%s.Read: stream not in read mode", ClassName()));
}

void TSLStringStream::CheckWrite() const {
    if (mode_ == kModeRead) throw Exception(Format("%s.Write: stream not in write mode", ClassName()));
}

char TSLStringStream::ReadChar() {
    CheckRead();
    // Unlike ReadBlock and ReadInPlace, which answer fewer bytes, a single read past the end is an
    // error.
    if (pos_ >= text_.size()) throw Exception(Format("%s.Read: end of stream reached", ClassName()));
    return text_[pos_++];
}

size_t TSLStringStream::ReadBlock(char* dst, size_t max) {
    CheckRead();
    // Seek and the writes keep pos_ at most text_.size(), so the guard only keeps the subtraction
    // from wrapping. With 10 bytes, pos_ 7 and max 5, n is 3.
    const size_t n = pos_ < text_.size() ? std::min(max, text_.size() - pos_) : 0;
    if (n) std::memcpy(dst, text_.data() + pos_, n);
    pos_ += n;
    return n;
}

// The view points into text_, so any write, SetText, TakeText or Close invalidates it.
std::string_view TSLStringStream::ReadInPlace(size_t max) {
    CheckRead();
    const size_t n = pos_ < text_.size() ? std::min(max, text_.size() - pos_) : 0;
    const std::string_view view(text_.data() + pos_, n);
    pos_ += n;
    return view;
}

void TSLStringStream::WriteChar(char c) {
    CheckWrite();
    if (pos_ >= text_.size())
        text_.push_back(c);
    else
        text_[pos_] = c;
    ++pos_;
}

void TSLStringStream::WriteBlock(const char* src, size_t count) {
    CheckWrite();
    // Only the bytes before the end are replaced, and the rest are inserted by the same replace
    // call. With "abcdef", pos_ 4 and "XYZ", overwrite is min(3, 2) = 2 and the text becomes
    // "abcdXYZ" with pos_ 7.
    const size_t overwrite = std::min(count, text_.size() - pos_);
    text_.replace(pos_, overwrite, src, count);
    pos_ += count;
}

void TSLStringStream::Seek(int64_t pos) {
    // Position text_.size() is allowed: it is the end, where the next write appends.
    if (pos < 0 || static_cast<uint64_t>(pos) > text_.size())
        throw Exception(Format("%s.Seek: position not in stream range", ClassName()));
    pos_ = static_cast<size_t>(pos);
}

// --- binary helpers

uint16_t ReadWord(TSLCharStream& stream) {
    // The reads are separate statements so the low byte is surely read first; bytes 0x34 then 0x12
    // give 0x1234.
    const auto lo = static_cast<uint8_t>(stream.ReadChar());
    const auto hi = static_cast<uint8_t>(stream.ReadChar());
    return static_cast<uint16_t>(lo | (hi << 8));
}

void WriteWord(TSLCharStream& stream, uint16_t value) {
    stream.WriteChar(static_cast<char>(value & 0xFF));
    stream.WriteChar(static_cast<char>(value >> 8));
}

int64_t ReadInt64(TSLCharStream& stream) {
    uint64_t v = 0;
    // Byte i lands in bits 8*i and up, and each char goes through uint8_t first so a negative char
    // does not sign-extend over the higher bytes.
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(stream.ReadChar())) << (8 * i);
    return static_cast<int64_t>(v);
}

void WriteInt64(TSLCharStream& stream, int64_t value) {
    auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) stream.WriteChar(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string ReadChars(TSLCharStream& stream, size_t count) {
    std::string out;
    while (out.size() < count && !stream.IsEof()) out.push_back(stream.ReadChar());
    return out;
}

std::string ReadUntil(TSLCharStream& stream, std::string_view terminators) {
    std::string out;
    // At the end of the stream the characters read so far are returned with no terminator seen; a
    // terminator is consumed but left out of the result.
    while (!stream.IsEof()) {
        const char c = stream.ReadChar();
        if (terminators.find(c) != std::string_view::npos) break;
        out.push_back(c);
    }
    return out;
}

void WriteString(TSLCharStream& stream, std::string_view text) { stream.WriteBlock(text.data(), text.size()); }

}  // namespace tarvik::script
