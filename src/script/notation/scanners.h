// The lexical grammar of the notation: one scanner per token class, and the interface through
// which scanners hand their tokens to the decoder.
//
// A scanner that does not apply reads one character, unreads it and answers false; one that
// applies consumes its token and answers true. Whether a scanner applies depends only on the
// first character, which MayStartWith tells, so the decoder can skip the scanners that would
// answer false without changing what is decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "script/objects/dbginfo.h"
#include "script/objects/object.h"

namespace tarvik::script {

class TSLLookaheadStream;

class TDecoderInterface {
public:
    virtual ~TDecoderInterface() = default;
    // Takes a finished object (nil allowed); the decoder retains it.
    virtual void PutObject(TSLObject* obj) = 0;
    virtual void OpenComposite(char type_letter, std::string_view name, std::unique_ptr<TElmDbgInfo> dbg_info) = 0;
    virtual void CloseComposite() = 0;
    virtual void PutPointerIndex(int32_t index) = 0;
    virtual void PutPointerName(std::string_view name) = 0;
    virtual TSLLookaheadStream& GetStream() = 0;
};

class TSLScanner : public TSLObject {
    TSL_CLASS(TSLScanner, TSLObject)

    using TSLObject::TSLObject;
    // Consumes one token and answers true, or answers false with the input unchanged.
    virtual bool Scan(TDecoderInterface& decoder, bool with_debug_info) = 0;
    // False only when Scan is sure to answer false for a token starting with c.
    virtual bool MayStartWith(unsigned char) const noexcept { return true; }
};

// NUL, BS, TAB, LF, CR and space; produces nothing.
class TSLWhitespaceScanner final : public TSLScanner {
    TSL_CLASS(TSLWhitespaceScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override;
};

// Decimal and "$" hexadecimal integers, reals with fraction and exponent.
class TSLNumberScanner final : public TSLScanner {
    TSL_CLASS(TSLNumberScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override;

private:
    std::string text_;  // reused between tokens
};

// 'text' with "@" escapes.
class TSLStringScanner final : public TSLScanner {
    TSL_CLASS(TSLStringScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override { return c == '\''; }
};

// Executable names, and literal names after "/".
class TSLIdentScanner final : public TSLScanner {
    TSL_CLASS(TSLIdentScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override;

private:
    std::string text_;
};

// "[" with type letter and optional ":name"; "]".
class TSLCompositeScanner final : public TSLScanner {
    TSL_CLASS(TSLCompositeScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override { return c == '[' || c == ']'; }
};

// "#1" and "#0".
class TSLBooleanScanner final : public TSLScanner {
    TSL_CLASS(TSLBooleanScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override { return c == '#'; }
};

// "@" with a composite number or a composite name.
class TSLPointerScanner final : public TSLScanner {
    TSL_CLASS(TSLPointerScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override { return c == '@'; }
};

// "%" up to and including the next CR or LF; produces nothing.
class TSLCommentScanner final : public TSLScanner {
    TSL_CLASS(TSLCommentScanner, TSLScanner)
    using TSLScanner::TSLScanner;
    bool Scan(TDecoderInterface& decoder, bool with_debug_info) override;
    bool MayStartWith(unsigned char c) const noexcept override { return c == '%'; }
};

// Whole tokens taken from the lookahead's buffer, for the scanners and for the decoder's own
// dispatch. Each consumes nothing and answers nil (or 0) when the token and the character that
// ends it are not all in the buffer; the scanner then reads the token character by character.
// The number at the start of the buffer, or a conversion error.
Ref<TSLLeaf> TakeBufferedNumber(TSLLookaheadStream& s);
// The length of the name token ("/" included) at the start of buffered; 0 also when it does not
// start with a name (the scanner reports that).
size_t BufferedNameLength(std::string_view buffered) noexcept;
// A boolean ("#0" or "#1") at the start of the buffer: true with its value, consumed.
bool TakeBufferedBoolean(TSLLookaheadStream& s, bool& value) noexcept;
// "[", a type letter and the one character after it that does not start a composite name: the
// letter, consumed; 0 otherwise.
char TakeBufferedOpening(TSLLookaheadStream& s) noexcept;

// The rest of a string token whose opening apostrophe has just been read: read through to the
// closing apostrophe (from the buffer while it lasts), raising the string errors.
Ref<TSLString> ReadStringAfterApostrophe(TSLLookaheadStream& s);
// Character classes of the grammar (ASCII only).
constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool IsNameStart(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool IsNameChar(char c) noexcept { return IsNameStart(c) || IsDigit(c); }
constexpr bool IsSeparator(char c) noexcept { return c == '.' || c == ':'; }

}  // namespace tarvik::script
