// The eight scanners of the notation's lexical grammar.
#include "script/scanners.h"

#include <algorithm>
#include <cstdint>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/lookahead_stream.h"
#include "script/number_text.h"

namespace tarvik::script {
namespace {

// NUL and backspace count as whitespace, so they separate tokens exactly like blanks and line
// breaks.
bool IsWhitespace(char c) noexcept {
    return c == '\0' || c == '\b' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsHexDigit(char c) noexcept { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Only meaningful after IsHexDigit has accepted c: 'c' gives 2 + 10 = 12, 'C' gives the same, '7'
// gives 7.
int HexValue(char c) noexcept {
    if (IsDigit(c)) return c - '0';
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// Position, length and line of the token that started at start and has just been consumed.
std::unique_ptr<TElmDbgInfo> TokenInfo(const TSLLookaheadStream& s, int64_t start) {
    // Called after the token is consumed, so the length is the distance covered since start: a
    // token starting at 5 with the stream now at 9 has length 4. Positions and length are narrowed
    // to 32 bits.
    return std::make_unique<TElmDbgInfo>(static_cast<int32_t>(start), static_cast<int32_t>(s.GetPos() - start),
                                         s.GetLine(), s.GetStorageID());
}

template <typename T>
void Produce(TDecoderInterface& decoder, Ref<T> obj, bool with_debug_info, int64_t start) {
    // Debug info is attached before PutObject hands the object to the decoder.
    if (with_debug_info) obj->SetDbgInfo(TokenInfo(decoder.GetStream(), start));
    decoder.PutObject(obj.get());
}

// A string as the string scanner's messages show it: at most 10 characters, then "...".
std::string Shown(const std::string& text) { return text.size() <= 10 ? text : text.substr(0, 10) + "..."; }

std::string OneChar(char c) { return std::string(1, c); }

}  // namespace

// --- whitespace

bool TSLWhitespaceScanner::MayStartWith(unsigned char c) const noexcept { return IsWhitespace(static_cast<char>(c)); }

// Every scanner follows one protocol: it reads one character and, if that character cannot start
// its token, unreads it and returns false so the next scanner sees the same character. This
// scanner ignores the debug flag and produces no object.
bool TSLWhitespaceScanner::Scan(TDecoderInterface& decoder, bool) {
    TSLLookaheadStream& s = decoder.GetStream();
    if (!IsWhitespace(s.ReadChar())) {
        s.UnreadChar();
        return false;
    }
    // Stops at end of input or at the first non-whitespace character, which is unread for the next
    // scanner.
    while (!s.IsEof()) {
        if (!IsWhitespace(s.ReadChar())) {
            s.UnreadChar();
            break;
        }
    }
    return true;
}

// --- number

bool TSLNumberScanner::MayStartWith(unsigned char c) const noexcept {
    return c == '$' || c == '+' || c == '-' || IsDigit(static_cast<char>(c));
}

bool TSLNumberScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    // The start position is needed only for debug info.
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    char c = s.ReadChar();
    if (!MayStartWith(static_cast<unsigned char>(c))) {
        s.UnreadChar();
        return false;
    }
    enum class State { Sign, Integer, Fraction, Exponent, Hex };
    // Trace of "-12.5e+3": '-' gives Sign; '1' moves to Integer and sets complete; '.' moves to
    // Fraction and sets real; 'e' moves to Exponent and clears complete; '+' keeps it cleared; '3'
    // sets it again, so a TSLDouble is produced. A "$" token keeps its "$" in text_.
    State state = c == '$' ? State::Hex : (c == '+' || c == '-') ? State::Sign : State::Integer;
    // Complete: at least one digit after a sign, after "$" and in the exponent.
    bool complete = state == State::Integer;
    bool real = false;
    text_.assign(1, c);
    while (!s.IsEof()) {
        c = s.ReadChar();
        bool take = false;
        switch (state) {
            case State::Sign:
                if (IsDigit(c)) {
                    state = State::Integer;
                    complete = take = true;
                }
                break;
            case State::Integer:
            case State::Fraction:
                if (IsDigit(c)) {
                    take = true;
                } else if (c == '.' && state == State::Integer) {
                    state = State::Fraction;
                    real = take = true;
                } else if (c == 'e' || c == 'E') {
                    state = State::Exponent;
                    real = take = true;
                    // A second '.' in Fraction is not taken and ends the token, so "1.2.3" scans
                    // as "1.2" followed by ".3" for another scanner.
                    complete = false;
                }
                break;
            case State::Exponent:
                if (c == '+' || c == '-') {
                    take = true;
                    complete = false;
                } else if (IsDigit(c)) {
                    complete = take = true;
                }
                break;
            case State::Hex:
                if (IsHexDigit(c)) complete = take = true;
                break;
        }
        // The first character that does not fit is unread, so the next scanner starts on it.
        if (!take) {
            s.UnreadChar();
            break;
        }
        text_ += c;
    }
    // An incomplete number is an error rather than a token that silently disappears.
    if (!complete) {
        // "1e" fails as a real because real is set; a lone "-" or "$" fails as an integer.
        if (real) ThrowNotReal(text_);
        ThrowNotInteger(text_);
    }
    if (real)
        Produce(decoder, New<TSLDouble>(ParseReal(text_)), with_debug_info, start);
    else
        Produce(decoder, New<TSLLongint>(ParseInteger(text_)), with_debug_info, start);
    return true;
}

// --- string

bool TSLStringScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    // Strings are enclosed in single quotes. Inside them, "@l" gives '\n', "@n" gives '\r', and
    // "@" followed by two hex digits gives one byte: "@ab" is 10 * 16 + 11 = 171.
    if (s.ReadChar() != '\'') {
        s.UnreadChar();
        return false;
    }
    text_.clear();
    // Reports at most the first 10 characters read so far, through Shown.
    const auto unterminated = [this] {
        throw Exception(Format("missing string termination in string '%s'", Shown(text_)));
    };
    for (;;) {
        // End of input is checked before every read, including the reads inside an escape, so an
        // unclosed string always ends in this exception.
        if (s.IsEof()) unterminated();
        char c = s.ReadChar();
        if (c == '\'') break;
        if (c == '@') {
            if (s.IsEof()) unterminated();
            c = s.ReadChar();
            if (c == 'l') {
                c = '\n';
            } else if (c == 'n') {
                c = '\r';
            } else if (IsHexDigit(c)) {
                if (s.IsEof()) unterminated();
                const char low = s.ReadChar();
                // A first hex digit commits the escape to two digits: "@a" followed by a non-hex
                // character is an error, not the letter 'a'.
                if (!IsHexDigit(low))
                    throw Exception(Format("illegal escape sequence in string '%s'", Shown(text_) + "@..."));
                c = static_cast<char>(HexValue(c) * 16 + HexValue(low));
            }
            // "@'", "@@" and "@" before any other character stand for that character.
        }
        text_ += c;
    }
    Produce(decoder, New<TSLString>(text_), with_debug_info, start);
    return true;
}

// --- name

bool TSLIdentScanner::MayStartWith(unsigned char c) const noexcept {
    return c == '/' || IsNameStart(static_cast<char>(c));
}

bool TSLIdentScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    char c = s.ReadChar();
    // A leading '/' is consumed and must be followed by a name-start character. The resulting
    // TSLIdent gets false as its second argument only when the '/' was present.
    const bool literal = c == '/';
    if (literal) {
        if (s.IsEof()) throw Exception("invalid ident character '' after '/'");
        c = s.ReadChar();
        if (!IsNameStart(c)) throw Exception(Format("invalid ident character '%s' after '/'", OneChar(c)));
    } else if (!IsNameStart(c)) {
        s.UnreadChar();
        return false;
    }
    text_.assign(1, c);
    while (!s.IsEof()) {
        c = s.ReadChar();
        if (IsNameChar(c)) {
            text_ += c;
            continue;
        }
        // A separator followed by a name-start character continues the name. Followed by anything
        // else, that character is unread but the separator stays at the end of text_; at end of
        // input it stays there as well.
        if (IsSeparator(c)) {
            // A separator joins two parts; before anything else it ends the name.
            text_ += c;
            if (s.IsEof()) break;
            c = s.ReadChar();
            if (IsNameStart(c)) {
                text_ += c;
                continue;
            }
        }
        s.UnreadChar();
        break;
    }
    // The debug range starts at the '/' when there is one.
    Produce(decoder, New<TSLIdent>(text_, !literal), with_debug_info, start);
    return true;
}

// --- composite brackets

bool TSLCompositeScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    // The start is taken even without debug info, because this scanner builds its TElmDbgInfo
    // itself rather than through Produce.
    const int64_t start = s.GetPos();
    const char c = s.ReadChar();
    // A closing ']' produces no object and carries no debug info; CloseComposite does the
    // matching.
    if (c == ']') {
        decoder.CloseComposite();
        return true;
    }
    if (c != '[') {
        s.UnreadChar();
        return false;
    }
    if (s.IsEof()) throw Exception("invalid composite type ''");
    const char letter = s.ReadChar();
    // The composite type is a single uppercase letter from A to Z.
    if (letter < 'A' || letter > 'Z') throw Exception(Format("invalid composite type '%s'", OneChar(letter)));
    std::string name;
    // Exactly one character follows the letter: ":" starts a name, anything else is dropped.
    if (!s.IsEof() && s.ReadChar() == ':') {
        if (s.IsEof()) throw Exception("invalid composite ident ''");
        char n = s.ReadChar();
        if (!IsNameStart(n)) throw Exception(Format("invalid composite ident '%s'", OneChar(n)));
        name.assign(1, n);
        while (!s.IsEof()) {
            n = s.ReadChar();
            if (!IsNameChar(n)) {
                s.UnreadChar();
                break;
            }
            name += n;
        }
    }
    // The debug length is fixed at 2, covering "[" and the letter but not any ":name" that
    // follows.
    std::unique_ptr<TElmDbgInfo> info;
    if (with_debug_info)
        info = std::make_unique<TElmDbgInfo>(static_cast<int32_t>(start), 2, s.GetLine(), s.GetStorageID());
    decoder.OpenComposite(letter, name, std::move(info));
    return true;
}

// --- boolean

bool TSLBooleanScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    // Only "#0" and "#1" are valid booleans; any other character after '#' is an error.
    if (s.ReadChar() != '#') {
        s.UnreadChar();
        return false;
    }
    if (s.IsEof()) throw Exception("invalid boolean '#'");
    const char c = s.ReadChar();
    if (c != '0' && c != '1') throw Exception(Format("invalid boolean '#%s'", OneChar(c)));
    Produce(decoder, New<TSLBoolean>(c == '1'), with_debug_info, start);
    return true;
}

// --- pointer

bool TSLPointerScanner::Scan(TDecoderInterface& decoder, bool) {
    TSLLookaheadStream& s = decoder.GetStream();
    if (s.ReadChar() != '@') {
        s.UnreadChar();
        return false;
    }
    // A pointer is "@" followed either by digits, taken as an index, or by a name.
    if (s.IsEof()) throw Exception("invalid pointer '@'");
    char c = s.ReadChar();
    if (IsDigit(c)) {
        // Saturates, so that an index with many digits fails with the out-of-bounds message.
        int64_t index = c - '0';
        while (!s.IsEof()) {
            c = s.ReadChar();
            if (!IsDigit(c)) {
                s.UnreadChar();
                break;
            }
            // "@12" gives 1, then 12. Because index never exceeds INT32_MAX before the
            // multiplication, index * 10 fits in int64_t, and every digit after an overflow keeps
            // it at 2147483647.
            index = std::min<int64_t>(index * 10 + (c - '0'), INT32_MAX);
        }
        decoder.PutPointerIndex(static_cast<int32_t>(index));
        return true;
    }
    // Any character after "@" that is neither a digit nor a name start is an error.
    if (!IsNameStart(c)) throw Exception(Format("invalid pointer '%s'", "@" + OneChar(c)));
    std::string name(1, c);
    while (!s.IsEof()) {
        c = s.ReadChar();
        if (!IsNameChar(c)) {
            s.UnreadChar();
            break;
        }
        name += c;
    }
    decoder.PutPointerName(name);
    return true;
}

// --- comment

bool TSLCommentScanner::Scan(TDecoderInterface& decoder, bool) {
    TSLLookaheadStream& s = decoder.GetStream();
    // A comment runs from '%' to the end of the line. The first line-break character is consumed,
    // so for "\r\n" the '\n' is left for the whitespace scanner.
    if (s.ReadChar() != '%') {
        s.UnreadChar();
        return false;
    }
    while (!s.IsEof()) {
        const char c = s.ReadChar();
        if (c == '\r' || c == '\n') break;
    }
    return true;
}

}  // namespace tarvik::script
