// Conversion built-ins (part of the arithmetic group): cvi cvr cvs cvn, the base conversions
// cvri cvrs cvrli cvrls, and the checks chki chkr.
//
// Digit strings that name a value outside the signed 64-bit range fail with "'%s' is not a valid
// integer value", as decimal text does.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/objects/number_text.h"

namespace tarvik::script::builtins {
namespace {

// The digits of the base-35 form: no letter O, which reads like a zero.
constexpr std::string_view kBase35Digits = "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ";
constexpr std::string_view kBase36Digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// One digit character's value and the base it belongs to.
struct DigitValue {
    uint64_t value;
    uint64_t base;
};

// Optional "-", then digits most significant first; digit(ch) answers the value of one character
// below base or raises. The magnitude may reach 2^63 only for a negative value.
template <typename Digit>
int64_t FromDigits(std::string_view text, Digit digit) {
    std::string_view s = text;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    for (char ch : s) {
        const auto [d, base] = digit(ch);
        if (magnitude > (limit - d) / base) ThrowNotInteger(text);
        magnitude = magnitude * base + d;
    }
    return static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
}

std::string ToDigits(int64_t v, std::string_view digits) {
    const uint64_t base = digits.size();
    uint64_t magnitude = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string out;
    do {
        out.insert(out.begin(), digits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    if (v < 0) out.insert(out.begin(), '-');
    return out;
}

bool Succeeds(void (*convert)(std::string_view), std::string_view text) {
    try {
        convert(text);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void CviReal(TSLContextImplementation& c) {
    const int64_t v = TruncToInt64(PeekAs<TSLDouble>(c, 0)->Value());
    Drop(c, 1);
    PushInt(c, v);
}

void CviString(TSLContextImplementation& c) {
    const int64_t v = ParseInteger(PeekAs<TSLString>(c, 0)->Text());
    Drop(c, 1);
    PushInt(c, v);
}

void CvrInt(TSLContextImplementation& c) {
    const double x = static_cast<double>(PeekAs<TSLLongint>(c, 0)->Value());
    Drop(c, 1);
    PushReal(c, x);
}

void CvrString(TSLContextImplementation& c) {
    const double x = ParseReal(PeekAs<TSLString>(c, 0)->Text());
    Drop(c, 1);
    PushReal(c, x);
}

// An operand that already has the wanted class stays on the stack, the same object.
void Unchanged(TSLContextImplementation& c) { Peek(c, 0); }

void CvsNumber(TSLContextImplementation& c) {
    std::string s = PeekAs<TSLNumber>(c, 0)->GetString();
    Drop(c, 1);
    PushStr(c, std::move(s));
}

void CvsName(TSLContextImplementation& c) { PushStr(c, PopName(c)); }

}  // namespace

const PolymorphTable kCviDispatch = {
    0, {{&TSLDouble::kClass, CviReal}, {&TSLLongint::kClass, Unchanged}, {&TSLString::kClass, CviString}}};
const PolymorphTable kCvrDispatch = {
    0, {{&TSLDouble::kClass, Unchanged}, {&TSLLongint::kClass, CvrInt}, {&TSLString::kClass, CvrString}}};
const PolymorphTable kCvsDispatch = {
    0, {{&TSLLongint::kClass, CvsNumber}, {&TSLDouble::kClass, CvsNumber}, {&TSLIdent::kClass, CvsName}}};

void DoCvn(TSLContextImplementation& c) { PushLiteralName(c, PopStr(c)); }

void DoCvri(TSLContextImplementation& c) {
    const int64_t base = PeekAs<TSLLongint>(c, 0)->Value();
    const std::string& text = PeekAs<TSLString>(c, 1)->Text();
    const int64_t v = FromDigits(text, [base](char ch) {
        int64_t d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'A' && ch <= 'Z')
            d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'z')
            d = ch - 'a' + 10;
        else
            throw Exception("Char36ToInt: Value has to be '0'..'9', 'A'..'Z' or 'a'..'z'");
        if (d >= base) throw Exception(Format("StrBaseXToInt: Invalid char '%s' in string", std::string(1, ch)));
        return DigitValue{static_cast<uint64_t>(d), static_cast<uint64_t>(base)};
    });
    ReplaceWithInt(c, 2, v);
}

void DoCvrs(TSLContextImplementation& c) {
    const int64_t base = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t v = PeekAs<TSLLongint>(c, 1)->Value();
    if (base < 2 || base > 36) throw Exception("IntToStrBaseX: Base must between 2 and 36");
    std::string s = ToDigits(v, kBase36Digits.substr(0, static_cast<size_t>(base)));
    Drop(c, 2);
    PushStr(c, std::move(s));
}

void DoCvrli(TSLContextImplementation& c) {
    const std::string& text = PeekAs<TSLString>(c, 0)->Text();
    const int64_t v = FromDigits(text, [](char ch) {
        const size_t d = kBase35Digits.find(ch);
        if (d == std::string_view::npos)
            throw Exception(Format("StrChArrToInt: Invalid char '%s' in string", std::string(1, ch)));
        return DigitValue{d, kBase35Digits.size()};
    });
    Drop(c, 1);
    PushInt(c, v);
}

void DoCvrls(TSLContextImplementation& c) {
    std::string s = ToDigits(PeekAs<TSLLongint>(c, 0)->Value(), kBase35Digits);
    Drop(c, 1);
    PushStr(c, std::move(s));
}

void DoChki(TSLContextImplementation& c) {
    const bool ok = Succeeds([](std::string_view s) { ParseInteger(s); }, PeekAs<TSLString>(c, 0)->Text());
    Drop(c, 1);
    PushBool(c, ok);
}

void DoChkr(TSLContextImplementation& c) {
    const bool ok = Succeeds([](std::string_view s) { ParseReal(s); }, PeekAs<TSLString>(c, 0)->Text());
    Drop(c, 1);
    PushBool(c, ok);
}

}  // namespace tarvik::script::builtins
