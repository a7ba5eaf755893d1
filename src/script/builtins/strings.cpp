// Built-ins on strings (byte strings, 0-based positions): length, getsubstr, putsubstr, search,
// uppercase, pad, padr, chr, ord.
#include <algorithm>
#include <string>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/builtins/range_checks.h"

namespace tarvik::script::builtins {
namespace {

// The longest string pad and padr build: a script asking for more gets a clear error instead of
// exhausting memory (the same bound as for concatenation).
constexpr int32_t kMaxPaddedLength = static_cast<int32_t>(kMaxStringLength);

int32_t LengthOf(const std::string& s) { return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)); }

enum class Side { Left, Right };

void Pad(TSLContextImplementation& c, const char* builtin, Side side) {
    const std::string& fill = PeekAs<TSLString>(c, 0)->Text();
    const int64_t n = PeekAs<TSLLongint>(c, 1)->Value();
    const std::string& s = PeekAs<TSLString>(c, 2)->Text();
    if (fill.empty()) throw Exception(Format("%s.Execute: the fill string is empty", BuiltinClassName(builtin)));
    std::string padded = s;
    if (n > static_cast<int64_t>(s.size())) {
        const size_t missing = static_cast<size_t>(CheckedUpTo(builtin, "length", n, kMaxPaddedLength)) - s.size();
        if (side == Side::Left)
            padded.insert(0, missing, fill[0]);
        else
            padded.append(missing, fill[0]);
    }
    Drop(c, 3);
    PushStr(c, std::move(padded));
}

}  // namespace

void DoLength(TSLContextImplementation& c) {
    const int64_t n = static_cast<int64_t>(PeekAs<TSLString>(c, 0)->Text().size());
    Drop(c, 1);
    PushInt(c, n);
}

// Fewer than n characters when the string ends first; a position past the end, or a negative
// position or count, is an error.
void DoGetSubStr(TSLContextImplementation& c) {
    const int64_t n = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t i = PeekAs<TSLLongint>(c, 1)->Value();
    const std::string& s = PeekAs<TSLString>(c, 2)->Text();
    const int32_t from = CheckedUpTo("getsubstr", "index", i, LengthOf(s));
    if (n < 0) ThrowOutOfBounds("getsubstr", "count", n, LengthOf(s) - from);
    std::string part = s.substr(static_cast<size_t>(from), static_cast<size_t>(std::min<int64_t>(n, LengthOf(s) - from)));
    Drop(c, 3);
    PushStr(c, std::move(part));
}

// The target must hold the whole of t from position i: it never grows.
void DoPutSubStr(TSLContextImplementation& c) {
    const std::string t = PeekAs<TSLString>(c, 0)->Text();
    const int64_t i = PeekAs<TSLLongint>(c, 1)->Value();
    Ref<TSLString> s(PeekAs<TSLString>(c, 2));
    const int32_t from = CheckedUpTo("putsubstr", "index", i, LengthOf(s->Text()));
    CheckedUpTo("putsubstr", "length", LengthOf(t), LengthOf(s->Text()) - from);
    s->MutableText().replace(static_cast<size_t>(from), t.size(), t);
    Drop(c, 3);
    Push(c, s.get());
}

// An empty seek is never found, so a loop that splits a string at it ends.
void DoSearch(TSLContextImplementation& c) {
    const std::string seek = PeekAs<TSLString>(c, 0)->Text();
    const std::string s = PeekAs<TSLString>(c, 1)->Text();
    const size_t at = seek.empty() ? std::string::npos : s.find(seek);
    Drop(c, 2);
    if (at == std::string::npos) {
        PushBool(c, false);
        return;
    }
    PushStr(c, s.substr(0, at));
    PushStr(c, seek);
    PushStr(c, s.substr(at + seek.size()));
    PushBool(c, true);
}

void DoUpperCase(TSLContextImplementation& c) {
    std::string upper = UpperCase(PeekAs<TSLString>(c, 0)->Text());
    Drop(c, 1);
    PushStr(c, std::move(upper));
}

void DoPad(TSLContextImplementation& c) { Pad(c, "pad", Side::Left); }
void DoPadR(TSLContextImplementation& c) { Pad(c, "padr", Side::Right); }

void DoChr(TSLContextImplementation& c) {
    const auto code = static_cast<uint8_t>(static_cast<uint64_t>(PopInt(c)) & 0xFF);
    PushStr(c, std::string(1, static_cast<char>(code)));
}

void DoOrd(TSLContextImplementation& c) {
    const std::string s = PopStr(c);
    if (s.size() != 1) {
        c.ScriptError("operand must be of type char (string with length 1)");
        return;
    }
    PushInt(c, static_cast<uint8_t>(s[0]));
}

}  // namespace tarvik::script::builtins
