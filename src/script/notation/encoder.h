// TSLStreamEncoder: writes an object tree in the notation, on one line, so that decoding the
// output gives an equal tree.
//
// Every token is followed by exactly one space. A composite met again in the same run is written
// as "@n" with the number it got when its "[" was written (the first composite is 1), so shared
// composites stay shared and cycles end in a pointer. The encoder refuses what the decoder could
// not read back: illegal names, composite names equal but for case, non-finite reals.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "script/notation/char_stream.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

class TSLStreamEncoder final : public TSLObject, public TEncoderInterface {
    TSL_CLASS(TSLStreamEncoder, TSLObject)

    explicit TSLStreamEncoder(bool auto_release = false);
    ~TSLStreamEncoder() override;

    using TSLObject::Encode;
    // Writes root (nil allowed) to the stream.
    void Encode(TSLCharStream& stream, const TSLObject* root);
    // Writes root (nil allowed) into a new string. The output is kept in blocks and joined once
    // at the end, instead of a growing string copying itself over and over.
    std::string EncodeToText(const TSLObject* root);

    void PutInteger(int64_t value) override;
    void PutReal(double value) override;
    void PutString(std::string_view text) override;
    void PutBoolean(bool value) override;
    void PutIdent(std::string_view name, bool executable) override;
    void PutObject(const TSLObject* obj) override;

    // Raises "%s.CheckIdent: illegal ident '%s'" unless name is a name-start character followed
    // by name-chars, with "." or ":" allowed between parts.
    void CheckIdent(std::string_view name) const;

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    void PutComposite(const TSLComposite& composite);
    // PutString for texts that may not fit in the buffer even when it is empty.
    void PutLongString(std::string_view text);
    void CheckCompositeName(const std::string& name);
    void Write(const char* text, size_t n) {
        if (n == 0) return;
        if (n > static_cast<size_t>(limit_ - pos_)) {
            Flush();
            if (n > kBufferSize) {
                Emit(text, n);
                return;
            }
        }
        // Tokens are short: a plain loop beats a call of memcpy.
        if (n <= 16) {
            for (size_t i = 0; i < n; ++i) pos_[i] = text[i];
        } else {
            std::memcpy(pos_, text, n);
        }
        pos_ += n;
    }
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Room for n (at most kBufferSize) bytes at pos_, for tokens formatted in place.
    char* Reserve(size_t n) {
        if (n > static_cast<size_t>(limit_ - pos_)) Flush();
        return pos_;
    }
    void Run(const TSLObject* root);
    void Flush();
    // Hands n bytes on: to the stream, or to the kept blocks when there is none.
    void Emit(const char* text, size_t n);
    void Finish() noexcept;

    struct Block {
        std::unique_ptr<char[]> data;
        size_t size;
    };

    TSLCharStream* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    // The output so far of EncodeToText.
    std::vector<Block> blocks_;
    char* pos_ = nullptr;
    char* limit_ = nullptr;
    // Composites written in this run, entry 0 is nil.
    std::vector<const TSLComposite*> written_;
    // Upper-cased names of the composites written in this run.
    std::unordered_set<std::string> names_;
};

// Encodes obj (nil allowed) into a new string.
std::string EncodeToString(const TSLObject* obj);

}  // namespace tarvik::script
