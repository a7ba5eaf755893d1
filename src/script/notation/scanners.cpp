// The eight scanners of the notation's lexical grammar.
#include "script/notation/scanners.h"

#include <algorithm>
#include <cstdint>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/notation/lookahead_stream.h"
#include "script/objects/number_text.h"

namespace tarvik::script {
namespace {

// NUL and backspace count as whitespace beside tab, LF, CR and space; form feed and vertical tab
// do not.
bool IsWhitespace(char c) noexcept {
    return c == '\0' || c == '\b' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsHexDigit(char c) noexcept { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool IsNumberStart(char c) noexcept { return c == '$' || c == '+' || c == '-' || IsDigit(c); }

// Precondition: c is a hex digit. Digits are handled first and uppercase letters lie below 'a', so
// one comparison picks the case: 'c' gives 2 + 10 = 12, and so does 'C'.
int HexValue(char c) noexcept {
    if (IsDigit(c)) return c - '0';
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// Position, length and line of the token that started at start and has just been consumed.
std::unique_ptr<TElmDbgInfo> TokenInfo(const TSLLookaheadStream& s, int64_t start) {
    // The length is the distance the stream moved since start, and the line is the stream's
    // current one, so a token is tagged with the line where it ended; both offsets are narrowed to
    // 32 bits.
    return std::make_unique<TElmDbgInfo>(static_cast<int32_t>(start), static_cast<int32_t>(s.GetPos() - start),
                                         s.GetLine(), s.GetStorageID());
}

template <typename T>
void Produce(TDecoderInterface& decoder, const Ref<T>& obj, bool with_debug_info, int64_t start) {
    // The debug info is attached before the decoder sees the object; obj keeps it alive until
    // PutObject has it.
    if (with_debug_info) obj->SetDbgInfo(TokenInfo(decoder.GetStream(), start));
    decoder.PutObject(obj.get());
}

// A string as the string scanner's messages show it: at most 10 characters, then "...".
std::string Shown(const std::string& text) { return text.size() <= 10 ? text : text.substr(0, 10) + "..."; }

std::string OneChar(char c) { return std::string(1, c); }

}  // namespace

// --- whitespace

bool TSLWhitespaceScanner::MayStartWith(unsigned char c) const noexcept { return IsWhitespace(static_cast<char>(c)); }

// At least one character is read and tested before looping, so a false answer leaves the stream
// where it was; a true answer produces no object.
bool TSLWhitespaceScanner::Scan(TDecoderInterface& decoder, bool) {
    TSLLookaheadStream& s = decoder.GetStream();
    if (!IsWhitespace(s.ReadChar())) {
        s.UnreadChar();
        return false;
    }
    while (!s.IsEof()) {
        if (!IsWhitespace(s.ReadChar())) {
            s.UnreadChar();
            break;
        }
    }
    return true;
}

// --- number

namespace {

// The number grammar as a state machine over one character at a time, shared by the buffered
// fast path and the character-by-character path.
class NumberMachine {
public:
    // first must pass IsNumberStart: a digit already makes a complete one-digit integer, while "$"
    // and a sign still wait for a digit.
    explicit NumberMachine(char first) noexcept {
        if (first == '$') {
            state_ = State::Hex;
        } else if (first == '+' || first == '-') {
            state_ = State::Sign;
        } else {
            state_ = State::Integer;
            complete_ = true;
            magnitude_ = static_cast<uint64_t>(first - '0');
            digits_ = 1;
        }
    }

    // Takes c into the number, or answers false when c ends it.
    bool Take(char c) noexcept {
        // Trace of "-12.5e+3": Sign, '1' enters Integer, '2' adds a digit, '.' enters Fraction,
        // '5' stays, 'e' enters Exponent as incomplete, '+' keeps it incomplete, '3' completes it.
        switch (state_) {
            case State::Sign:
                if (!IsDigit(c)) return false;
                state_ = State::Integer;
                complete_ = true;
                magnitude_ = static_cast<uint64_t>(c - '0');
                digits_ = 1;
                return true;
            case State::Integer:
                if (IsDigit(c)) {
                    // Only the first 18 digits are summed: they cannot overflow.
                    if (++digits_ <= 18) magnitude_ = magnitude_ * 10 + static_cast<uint64_t>(c - '0');
                    return true;
                }
                if (c == '.') {
                    state_ = State::Fraction;
                    real_ = true;
                    return true;
                }
                return TakeExponentStart(c);
            case State::Fraction:
                // Fraction digits are not summed: a real is converted from the text in Finish.
                return IsDigit(c) || TakeExponentStart(c);
            case State::Exponent:
                if (c == '+' || c == '-') {
                    complete_ = false;
                    return true;
                }
                if (!IsDigit(c)) return false;
                complete_ = true;
                return true;
            case State::Hex:
                // Hex digits are not summed either; Finish converts hex through ParseInteger.
                if (!IsHexDigit(c)) return false;
                complete_ = true;
                return true;
        }
        return false;
    }

    // Converts the accumulated text; an incomplete number is an error rather than a token that
    // silently disappears.
    Ref<TSLLeaf> Finish(std::string_view text) const {
        // "-" alone is incomplete and not real, so it goes to ThrowNotInteger; "1e" and "1e+" are
        // real and go to ThrowNotReal.
        if (!complete_) {
            if (real_) ThrowNotReal(text);
            ThrowNotInteger(text);
        }
        if (real_) return New<TSLDouble>(ParseReal(text));
        // Only decimal integers of up to 18 digits use the summed magnitude; the sign is applied
        // here because magnitude_ never includes it, and "+" leaves it positive.
        if (state_ == State::Integer && digits_ <= 18) {
            const auto value = static_cast<int64_t>(magnitude_);
            return New<TSLLongint>(text[0] == '-' ? -value : value);
        }
        return New<TSLLongint>(ParseInteger(text));
    }

private:
    enum class State { Sign, Integer, Fraction, Exponent, Hex };

    bool TakeExponentStart(char c) noexcept {
        if (c != 'e' && c != 'E') return false;
        state_ = State::Exponent;
        real_ = true;
        complete_ = false;
        return true;
    }

    State state_;
    // Complete: at least one digit after a sign, after "$" and in the exponent.
    bool complete_ = false;
    bool real_ = false;
    uint64_t magnitude_ = 0;
    int digits_ = 0;
};

}  // namespace

bool TSLNumberScanner::MayStartWith(unsigned char c) const noexcept { return IsNumberStart(static_cast<char>(c)); }

// Consumes nothing and answers nil whenever the end of the number is not in the buffer. "42 "
// takes the quick path and consumes 2; "42" ending the buffer falls through to the machine, which
// also reaches the end and answers nil.
Ref<TSLLeaf> TakeBufferedNumber(TSLLookaheadStream& s) {
    const std::string_view b = s.Buffered();
    if (b.empty() || !IsNumberStart(b[0])) return nullptr;
    // Quick path for what data files hold: an optional sign, at most 18 digits, an optional
    // fraction, no exponent.
    size_t n = b[0] == '+' || b[0] == '-' ? 1 : 0;
    const size_t first_digit = n;
    uint64_t magnitude = 0;
    while (n < b.size() && IsDigit(b[n])) magnitude = magnitude * 10 + static_cast<uint64_t>(b[n++] - '0');
    const size_t digits = n - first_digit;
    // Requires one buffered character after the digits, so the character ending the number is seen
    // before anything is consumed.
    if (digits > 0 && digits <= 18 && n < b.size()) {
        if (b[n] != '.') {
            if (b[n] != 'e' && b[n] != 'E') {
                s.ConsumeInLine(n);
                const auto value = static_cast<int64_t>(magnitude);
                return New<TSLLongint>(b[0] == '-' ? -value : value);
            }
        } else {
            // The fraction is read by the conversion itself, which stops where the grammar ends
            // a real without exponent; one with an exponent is left to the state machine below.
            double value = 0.0;
            // ParseFixedPrefix measures from the first digit and yields an unsigned value; the
            // sign from b[0] is applied when the double is made.
            n = first_digit + ParseFixedPrefix(b.substr(first_digit), value);
            if (n > first_digit && n < b.size() && b[n] != 'e' && b[n] != 'E') {
                Ref<TSLLeaf> real = New<TSLDouble>(b[0] == '-' ? -value : value);
                s.ConsumeInLine(n);
                return real;
            }
        }
    }
    // Everything the quick path declined (hex, exponents, more than 18 digits, a lone sign) is run
    // through the machine over the buffer.
    NumberMachine number(b[0]);
    n = 1;
    while (n < b.size() && number.Take(b[n])) ++n;
    // Every buffered character was taken, so the number may go on past the buffer: nothing is
    // consumed and the scanner reads it character by character.
    if (n == b.size()) return nullptr;
    // Finish runs before ConsumeInLine, so a malformed number throws with the stream still at its
    // start.
    Ref<TSLLeaf> obj = number.Finish(b.substr(0, n));
    s.ConsumeInLine(n);
    return obj;
}

// start is read only when debug info is wanted and stays 0 otherwise.
bool TSLNumberScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    if (Ref<TSLLeaf> obj = TakeBufferedNumber(s)) {
        Produce(decoder, obj, with_debug_info, start);
        return true;
    }
    // This path is also reached when the buffer is empty or holds no number start, so the first
    // character is checked again here.
    char c = s.ReadChar();
    if (!MayStartWith(static_cast<unsigned char>(c))) {
        s.UnreadChar();
        return false;
    }
    NumberMachine number(c);
    text_.assign(1, c);
    // At end of input the loop stops and Finish decides whether what was read forms a number.
    while (!s.IsEof()) {
        c = s.ReadChar();
        if (!number.Take(c)) {
            s.UnreadChar();
            break;
        }
        text_ += c;
    }
    Produce(decoder, number.Finish(text_), with_debug_info, start);
    return true;
}

// --- string

Ref<TSLString> ReadStringAfterApostrophe(TSLLookaheadStream& s) {
    // The text goes straight into the new string: no copy afterwards.
    Ref<TSLString> string = New<TSLString>();
    // MutableText lets the loop write into the string object directly.
    std::string& text = string->MutableText();
    // Every way of running out of input inside the string throws this with the first 10 collected
    // characters.
    const auto unterminated = [&text] {
        throw Exception(Format("missing string termination in string '%s'", Shown(text)));
    };
    for (;;) {
        // Fast path: copy the buffered run up to the next apostrophe or escape at once, and take
        // the closing apostrophe right there. Escapes (rare) go one character at a time below.
        const std::string_view buffered = s.Buffered();
        size_t run = 0;
        while (run < buffered.size() && buffered[run] != '\'' && buffered[run] != '@') ++run;
        if (run > 0) text.append(buffered.data(), run);
        // The closing apostrophe is in the buffer: the run and the apostrophe are consumed
        // together and the string is done.
        if (run < buffered.size() && buffered[run] == '\'') {
            s.Consume(run + 1);
            break;
        }
        // The run went to the end of the buffer; after consuming it the next pass sees the
        // refilled buffer.
        if (run > 0) {
            s.Consume(run);
            continue;
        }
        // With run 0 the next character is an apostrophe, an "@" or outside the buffer, so it is
        // read singly.
        if (s.IsEof()) unterminated();
        char c = s.ReadChar();
        if (c == '\'') break;
        if (c == '@') {
            if (s.IsEof()) unterminated();
            c = s.ReadChar();
            // "@l" gives LF and "@n" gives CR; two hex digits give one byte, e.g. "@41" gives 4 *
            // 16 + 1 = 65. 'l' and 'n' are not hex digits, but "@e" or "@A" needs a second hex
            // digit.
            if (c == 'l') {
                c = '\n';
            } else if (c == 'n') {
                c = '\r';
            } else if (IsHexDigit(c)) {
                if (s.IsEof()) unterminated();
                const char low = s.ReadChar();
                if (!IsHexDigit(low))
                    throw Exception(Format("illegal escape sequence in string '%s'", Shown(text) + "@..."));
                c = static_cast<char>(HexValue(c) * 16 + HexValue(low));
            }
            // "@'", "@@" and "@" before any other character stand for that character.
        }
        text += c;
    }
    return string;
}

bool TSLStringScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    // Only an apostrophe starts a string; anything else is unread and declined.
    if (s.ReadChar() != '\'') {
        s.UnreadChar();
        return false;
    }
    Produce(decoder, ReadStringAfterApostrophe(s), with_debug_info, start);
    return true;
}

// --- name

bool TSLIdentScanner::MayStartWith(unsigned char c) const noexcept {
    return c == '/' || IsNameStart(static_cast<char>(c));
}

// Answers 0, consuming nothing, for three characters or fewer, when no name start follows the
// optional "/", or when the name reaches the buffer's end. "a.b " gives 3; "a. x" gives 2, keeping
// the dot, as the character path does.
size_t BufferedNameLength(std::string_view buffered) noexcept {
    if (buffered.size() <= 2) return 0;
    size_t n = buffered[0] == '/' ? 1 : 0;
    if (!IsNameStart(buffered[n])) return 0;
    ++n;
    while (n < buffered.size()) {
        if (IsNameChar(buffered[n])) {
            ++n;
        } else if (IsSeparator(buffered[n])) {
            // A separator joins two parts; before anything else it ends the name. What follows
            // must be in the buffer to tell.
            if (n + 1 == buffered.size()) return 0;
            // n advances past the separator and, when one follows, the name start after it;
            // buffered[n - 1] then tells which happened.
            n += IsNameStart(buffered[n + 1]) ? 2 : 1;
            if (!IsNameStart(buffered[n - 1])) break;
        } else {
            break;
        }
    }
    // A name running to the buffer's end might continue past it, so 0 sends the scanner to the
    // character path.
    return n < buffered.size() ? n : 0;
}

bool TSLIdentScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    const std::string_view buffered = s.Buffered();
    if (const size_t n = BufferedNameLength(buffered)) {
        const bool literal = buffered[0] == '/';
        // The "/" is left out of the text; the second argument is true only for names written
        // without "/".
        Ref<TSLIdent> ident = New<TSLIdent>(std::string(buffered.substr(literal ? 1 : 0, n - (literal ? 1 : 0))), !literal);
        s.ConsumeInLine(n);
        Produce(decoder, ident, with_debug_info, start);
        return true;
    }
    char c = s.ReadChar();
    const bool literal = c == '/';
    if (literal) {
        // After "/", a missing or non-name character throws instead of declining, because the "/"
        // already committed this scanner.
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
        // The separator is kept in the text; when no name start follows, only the character after
        // it is unread, so "a. " yields "a.".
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
    Produce(decoder, New<TSLIdent>(text_, !literal), with_debug_info, start);
    return true;
}

// --- composite brackets

bool TSLCompositeScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    // start is always taken because it is needed for the debug info of an opening; "]" closes
    // without producing any info.
    const int64_t start = s.GetPos();
    const char c = s.ReadChar();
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
    // Only the range A to Z is checked here; what a letter means is left to OpenComposite.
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
    std::unique_ptr<TElmDbgInfo> info;
    if (with_debug_info)
        info = std::make_unique<TElmDbgInfo>(static_cast<int32_t>(start), 2, s.GetLine(), s.GetStorageID());
    decoder.OpenComposite(letter, name, std::move(info));
    return true;
}

// Needs both characters buffered; unlike the number helper it does not look at the character after
// the digit.
bool TakeBufferedBoolean(TSLLookaheadStream& s, bool& value) noexcept {
    const std::string_view b = s.Buffered();
    if (b.size() < 2 || b[0] != '#' || (b[1] != '0' && b[1] != '1')) return false;
    value = b[1] == '1';
    s.ConsumeInLine(2);
    return true;
}

// Named openings (third character ':') answer 0, so they go through the composite scanner's name
// reading; since the letter is A to Z, 0 cannot be a letter.
char TakeBufferedOpening(TSLLookaheadStream& s) noexcept {
    const std::string_view b = s.Buffered();
    if (b.size() < 3 || b[0] != '[' || b[1] < 'A' || b[1] > 'Z' || b[2] == ':') return 0;
    const char letter = b[1];
    s.Consume(3);  // the character after the letter may end a line
    return letter;
}

// --- boolean

bool TSLBooleanScanner::Scan(TDecoderInterface& decoder, bool with_debug_info) {
    TSLLookaheadStream& s = decoder.GetStream();
    const int64_t start = with_debug_info ? s.GetPos() : 0;
    if (s.ReadChar() != '#') {
        s.UnreadChar();
        return false;
    }
    // "#" commits the scanner: end of input or any character other than 0 or 1 after it throws.
    if (s.IsEof()) throw Exception("invalid boolean '#'");
    const char c = s.ReadChar();
    if (c != '0' && c != '1') throw Exception(Format("invalid boolean '#%s'", OneChar(c)));
    Produce(decoder, New<TSLBoolean>(c == '1'), with_debug_info, start);
    return true;
}

// --- pointer

bool TSLPointerScanner::Scan(TDecoderInterface& decoder, bool) {
    TSLLookaheadStream& s = decoder.GetStream();
    // An "@" read here is never a string escape: those are read inside ReadStringAfterApostrophe.
    if (s.ReadChar() != '@') {
        s.UnreadChar();
        return false;
    }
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
            // "@99999999999" ends at INT32_MAX, so the later cast to int32_t never truncates.
            index = std::min<int64_t>(index * 10 + (c - '0'), INT32_MAX);
        }
        decoder.PutPointerIndex(static_cast<int32_t>(index));
        return true;
    }
    // After "@", anything that is neither a digit nor a name start throws.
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
    // The CR or LF ending the comment is consumed too; after a CR LF pair only the CR is, and the
    // LF goes to the whitespace scanner.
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
