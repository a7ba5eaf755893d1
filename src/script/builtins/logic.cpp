// Comparison and bit built-ins: eq ne lt le gt ge, and or xor not, shl shr.
#include <cstdint>
#include <string>

#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"

namespace tarvik::script::builtins {
namespace {

// and, or, xor: the right operand must be of the left one's class.
template <typename Op>
void BitsInt(TSLContextImplementation& c, Op op) {
    // b is on top and a is below, so "a b" gives op(a, b). For example, 6 3 and gives 2. PeekAs
    // makes a mismatched class fail.
    const int64_t b = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t a = PeekAs<TSLLongint>(c, 1)->Value();
    ReplaceWithInt(c, 2, op(a, b));
}
// Same operand order as BitsInt, for booleans.
template <typename Op>
void BitsBool(TSLContextImplementation& c, Op op) {
    const bool b = PeekAs<TSLBoolean>(c, 0)->Value();
    const bool a = PeekAs<TSLBoolean>(c, 1)->Value();
    ReplaceWithBool(c, 2, op(a, b));
}

// Shift counts outside 0..63 move every bit out.
int64_t ShiftLeft(int64_t v, int64_t n) {
    // Shifts as uint64 so the shift cannot overflow a signed value: 1 63 shl gives INT64_MIN, and
    // 1 64 shl gives 0.
    return n < 0 || n > 63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << n);
}
int64_t ShiftRight(int64_t v, int64_t n) {
    // The shift is unsigned and fills with zeros, so -1 1 shr gives INT64_MAX rather than -1.
    return n < 0 || n > 63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) >> n);
}

bool Equal(TSLContextImplementation& c) {
    // b is asked, so 3 3.7 eq is false while 3.7 3 eq is true. Nil equals only nil.
    TSLObject* b = Peek(c, 0);
    TSLObject* a = Peek(c, 1);
    // Two integers compare by value. Otherwise b's IsEqual is asked about a, and a nil b is equal
    // only when a is nil too.
    const bool r = BothIntegers(a, b) ? static_cast<TSLLongint*>(a)->Value() == static_cast<TSLLongint*>(b)->Value()
                   : b ? b->IsEqual(a)
                       : !a;
    // Equal drops both operands itself, so its callers only push the result.
    Drop(c, 2);
    return r;
}

// -1, 0 or 1 for a < b, a = b, a > b. Numbers: two ints exactly, otherwise as reals. Strings:
// bytewise after folding a-z to A-Z.
int Compare(TSLContextImplementation& c) {
    TSLObject* b = Peek(c, 0);
    TSLObject* a = Peek(c, 1);
    // Two integers compare exactly, without going through double, which would round values beyond
    // 2^53.
    if (BothIntegers(a, b)) {
        const int64_t x = static_cast<TSLLongint*>(a)->Value();
        const int64_t y = static_cast<TSLLongint*>(b)->Value();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // When b is a number, a must be one too through Cast, so 3 3.5 lt is true.
    if (b && b->Is<TSLNumber>()) {
        const auto* left = Cast<TSLNumber>(a);
        const double x = left->GetDouble();
        const double y = static_cast<TSLNumber*>(b)->GetDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Both sides are folded to upper case, so "abc" "ABD" lt is true.
    const std::string y = UpperCase(Cast<TSLString>(b)->Text());
    const std::string x = UpperCase(Cast<TSLString>(a)->Text());
    const int r = x.compare(y);  // unsigned bytes
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

template <typename Test>
void Comparison(TSLContextImplementation& c, Test test) {
    // Compare leaves both operands in place, and ReplaceWithBool swaps them for the result.
    const int r = Compare(c);
    ReplaceWithBool(c, 2, test(r));
}

}  // namespace

// Each class in the table picks BitsInt or BitsBool, which read both operands as that class.
const PolymorphTable kAndDispatch = {
    1, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { BitsInt(c, [](int64_t a, int64_t b) { return a & b; }); }},
        {&TSLBoolean::kClass, [](TSLContextImplementation& c) { BitsBool(c, [](bool a, bool b) { return a && b; }); }}}};

const PolymorphTable kOrDispatch = {
    1, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { BitsInt(c, [](int64_t a, int64_t b) { return a | b; }); }},
        {&TSLBoolean::kClass, [](TSLContextImplementation& c) { BitsBool(c, [](bool a, bool b) { return a || b; }); }}}};

const PolymorphTable kXorDispatch = {
    1, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { BitsInt(c, [](int64_t a, int64_t b) { return a ^ b; }); }},
        {&TSLBoolean::kClass, [](TSLContextImplementation& c) { BitsBool(c, [](bool a, bool b) { return a != b; }); }}}};

// On an integer, not is the bitwise complement, so 0 not gives -1. On a boolean it negates.
const PolymorphTable kNotDispatch = {
    0, {{&TSLLongint::kClass,
         [](TSLContextImplementation& c) {
             const int64_t v = PeekAs<TSLLongint>(c, 0)->Value();
             Drop(c, 1);
             PushInt(c, ~v);
         }},
        {&TSLBoolean::kClass, [](TSLContextImplementation& c) {
             const bool v = PeekAs<TSLBoolean>(c, 0)->Value();
             Drop(c, 1);
             PushBool(c, !v);
         }}}};

// The value is below and the shift count on top.
void DoShl(TSLContextImplementation& c) { BitsInt(c, ShiftLeft); }
void DoShr(TSLContextImplementation& c) { BitsInt(c, ShiftRight); }

void DoEq(TSLContextImplementation& c) { PushBool(c, Equal(c)); }
void DoNe(TSLContextImplementation& c) { PushBool(c, !Equal(c)); }

// Each test reads Compare's -1, 0 or 1.
void DoLt(TSLContextImplementation& c) { Comparison(c, [](int r) { return r < 0; }); }
void DoLe(TSLContextImplementation& c) { Comparison(c, [](int r) { return r <= 0; }); }
void DoGt(TSLContextImplementation& c) { Comparison(c, [](int r) { return r > 0; }); }
void DoGe(TSLContextImplementation& c) { Comparison(c, [](int r) { return r >= 0; }); }

}  // namespace tarvik::script::builtins
