// Arithmetic built-ins: the four operations, integer division, rounding, powers, logarithms and
// trigonometry.
//
// Integers are signed 64-bit and wrap on overflow (computed on uint64_t, so nothing overflows a
// signed type). A real result must be finite, since an infinity or NaN could not be saved:
//   "Division by zero"              div or idiv or mod by zero (also a real zero)
//   "<name>: argument out of range" sqrt of a negative, logarithms of x <= 0 (and logx to a base
//                                   <= 0 or 1), exp of a negative base to a fractional power or of
//                                   zero to a negative power
//   "<name>: result out of range"   a real result that overflows (add, sub, mul, div, exp)
//   "add: string too long (...)"    a concatenation beyond kMaxStringLength bytes
// Real-to-integer conversions of values outside the 64-bit range fail with "'%s' is not a valid
// integer value".
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/objects/number_text.h"

namespace tarvik::script::builtins {
namespace {


int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(a)); }

[[noreturn]] void DivisionByZero() { throw Exception("Division by zero"); }
[[noreturn]] void ArgumentOutOfRange(std::string_view name) { throw Exception(Format("%s: argument out of range", name)); }

double Finite(double x, std::string_view name) {
    if (!std::isfinite(x)) throw Exception(Format("%s: result out of range", name));
    return x;
}

// A binary operation on numbers whose left operand the dispatch has found to be a number: two
// ints give an int, any real makes it real.
template <typename IntOp, typename RealOp>
void Numeric(TSLContextImplementation& c, std::string_view name, IntOp int_op, RealOp real_op) {
    TSLObject* b = Peek(c, 0);
    TSLObject* a = Peek(c, 1);
    if (BothIntegers(a, b)) {
        const int64_t r = int_op(static_cast<TSLLongint*>(a)->Value(), static_cast<TSLLongint*>(b)->Value());
        ReplaceWithInt(c, 2, r);
        return;
    }
    const double y = Cast<TSLNumber>(b)->GetDouble();
    const double x = Cast<TSLNumber>(a)->GetDouble();
    const double r = Finite(real_op(x, y), name);
    ReplaceWithReal(c, 2, r);
}

void AddNumbers(TSLContextImplementation& c) {
    Numeric(c, "add", WrapAdd, [](double x, double y) { return x + y; });
}

void AddStrings(TSLContextImplementation& c) {
    const std::string& b = PeekAs<TSLString>(c, 0)->Text();
    const std::string& a = PeekAs<TSLString>(c, 1)->Text();
    if (a.size() + b.size() > kMaxStringLength)
        throw Exception(Format("add: string too long (%d bytes, at most %d)", a.size() + b.size(), kMaxStringLength));
    std::string r = a + b;
    Drop(c, 2);
    PushStr(c, std::move(r));
}

// Appends the top to the array below it; nothing is pushed.
void AppendToArray(TSLContextImplementation& c) {
    TSLObject* x = Peek(c, 0);
    PeekAs<TSLArray>(c, 1)->Add(x);
    Drop(c, 2);
}

void SubNumbers(TSLContextImplementation& c) {
    Numeric(c, "sub", WrapSub, [](double x, double y) { return x - y; });
}

void MulNumbers(TSLContextImplementation& c) {
    Numeric(c, "mul", WrapMul, [](double x, double y) { return x * y; });
}

void DivNumbers(TSLContextImplementation& c) {
    const double y = Cast<TSLNumber>(Peek(c, 0))->GetDouble();
    const double x = Cast<TSLNumber>(Peek(c, 1))->GetDouble();
    if (y == 0.0) DivisionByZero();
    const double r = Finite(x / y, "div");
    ReplaceWithReal(c, 2, r);
}

// A unary operation on an int or a real, chosen by the dispatch.
template <typename Op>
void UnaryInt(TSLContextImplementation& c, Op op) {
    const int64_t r = op(PeekAs<TSLLongint>(c, 0)->Value());
    Drop(c, 1);
    PushInt(c, r);
}
template <typename Op>
void UnaryRealToInt(TSLContextImplementation& c, Op op) {
    const int64_t r = op(PeekAs<TSLDouble>(c, 0)->Value());
    Drop(c, 1);
    PushInt(c, r);
}
template <typename Op>
void UnaryReal(TSLContextImplementation& c, Op op) {
    const double r = op(PeekAs<TSLDouble>(c, 0)->Value());
    Drop(c, 1);
    PushReal(c, r);
}

int64_t Same(int64_t v) { return v; }

// The wrapping power by squaring; a count <= 0 gives 1.
int64_t Power(int64_t base, int64_t count) {
    uint64_t result = 1;
    uint64_t factor = static_cast<uint64_t>(base);
    for (uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0; n != 0; n >>= 1) {
        if (n & 1) result *= factor;
        factor *= factor;
    }
    return static_cast<int64_t>(result);
}

// log(x) / log(base), exact when x is a whole power of base.
double LogX(int64_t x, int64_t base) {
    if (x <= 0 || base <= 0 || base == 1) ArgumentOutOfRange("logx");
    const double r = std::log(static_cast<double>(x)) / std::log(static_cast<double>(base));
    // x < 2^63 and base >= 2, so a whole exponent lies in 0..63.
    const double k = std::nearbyint(r);
    if (k < 0.0 || k > 63.0 || std::fabs(r - k) > 1e-9) return r;
    int64_t p = 1;
    for (int i = 0; i < static_cast<int>(k); ++i) {
        if (p > x / base) return r;
        p *= base;
    }
    return p == x ? k : r;
}

// The logarithms of positive reals.
template <double (*Log)(double)>
void Logarithm(TSLContextImplementation& c, std::string_view name) {
    const double x = PeekAs<TSLDouble>(c, 0)->Value();
    if (!(x > 0.0)) ArgumentOutOfRange(name);
    Drop(c, 1);
    PushReal(c, Log(x));
}

double Ln(double x) { return std::log(x); }
double Log2(double x) { return std::log2(x); }
double Log10(double x) { return std::log10(x); }

}  // namespace

const PolymorphTable kAddDispatch = {1, {{&TSLLongint::kClass, AddNumbers},
                                        {&TSLDouble::kClass, AddNumbers},
                                        {&TSLString::kClass, AddStrings},
                                        {&TSLArray::kClass, AppendToArray}}};
const PolymorphTable kSubDispatch = {1, {{&TSLLongint::kClass, SubNumbers}, {&TSLDouble::kClass, SubNumbers}}};
const PolymorphTable kMulDispatch = {1, {{&TSLLongint::kClass, MulNumbers}, {&TSLDouble::kClass, MulNumbers}}};
const PolymorphTable kDivDispatch = {1, {{&TSLLongint::kClass, DivNumbers}, {&TSLDouble::kClass, DivNumbers}}};

void DoIDiv(TSLContextImplementation& c) {
    const int64_t b = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t a = PeekAs<TSLLongint>(c, 1)->Value();
    if (b == 0) DivisionByZero();
    const int64_t r = b == -1 ? WrapNeg(a) : a / b;  // the minimum divided by -1 wraps
    ReplaceWithInt(c, 2, r);
}

void DoMod(TSLContextImplementation& c) {
    const int64_t b = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t a = PeekAs<TSLLongint>(c, 1)->Value();
    if (b == 0) DivisionByZero();
    const int64_t r = b == -1 ? 0 : a % b;
    ReplaceWithInt(c, 2, r);
}

const PolymorphTable kNegDispatch = {
    0, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { UnaryInt(c, WrapNeg); }},
        {&TSLDouble::kClass, [](TSLContextImplementation& c) { UnaryReal(c, [](double x) { return -x; }); }}}};

const PolymorphTable kAbsDispatch = {
    0, {{&TSLLongint::kClass,
         [](TSLContextImplementation& c) { UnaryInt(c, [](int64_t v) { return v < 0 ? WrapNeg(v) : v; }); }},
        {&TSLDouble::kClass, [](TSLContextImplementation& c) { UnaryReal(c, [](double x) { return std::fabs(x); }); }}}};

const PolymorphTable kCeilDispatch = {
    0, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { UnaryInt(c, Same); }},
        {&TSLDouble::kClass,
         [](TSLContextImplementation& c) { UnaryRealToInt(c, [](double x) { return TruncToInt64(std::ceil(x)); }); }}}};

const PolymorphTable kFloorDispatch = {
    0, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { UnaryInt(c, Same); }},
        {&TSLDouble::kClass,
         [](TSLContextImplementation& c) { UnaryRealToInt(c, [](double x) { return TruncToInt64(std::floor(x)); }); }}}};

const PolymorphTable kRoundDispatch = {
    0, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { UnaryInt(c, Same); }},
        {&TSLDouble::kClass, [](TSLContextImplementation& c) { UnaryRealToInt(c, RoundToInt64); }}}};

const PolymorphTable kTruncDispatch = {
    0, {{&TSLLongint::kClass, [](TSLContextImplementation& c) { UnaryInt(c, Same); }},
        {&TSLDouble::kClass, [](TSLContextImplementation& c) { UnaryRealToInt(c, TruncToInt64); }}}};

namespace {

void Sqrt(TSLContextImplementation& c) {
    const double x = Cast<TSLNumber>(Peek(c, 0))->GetDouble();
    if (x < 0.0) ArgumentOutOfRange("sqrt");
    Drop(c, 1);
    PushReal(c, std::sqrt(x));
}

}  // namespace

const PolymorphTable kSqrtDispatch = {0, {{&TSLLongint::kClass, Sqrt}, {&TSLDouble::kClass, Sqrt}}};

void DoPower(TSLContextImplementation& c) {
    const int64_t b = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t a = PeekAs<TSLLongint>(c, 1)->Value();
    ReplaceWithInt(c, 2, Power(a, b));
}

void DoExp(TSLContextImplementation& c) {
    const double b = PeekAs<TSLDouble>(c, 0)->Value();
    const double a = PeekAs<TSLDouble>(c, 1)->Value();
    // A negative base has real powers only for whole exponents; zero has none for negative ones.
    if ((a < 0.0 && std::trunc(b) != b) || (a == 0.0 && b < 0.0)) ArgumentOutOfRange("exp");
    const double r = Finite(std::pow(a, b), "exp");
    ReplaceWithReal(c, 2, r);
}

void DoLn(TSLContextImplementation& c) { Logarithm<Ln>(c, "ln"); }
void DoLog2(TSLContextImplementation& c) { Logarithm<Log2>(c, "log2"); }
void DoLog10(TSLContextImplementation& c) { Logarithm<Log10>(c, "log10"); }

void DoLogX(TSLContextImplementation& c) {
    const int64_t base = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t x = PeekAs<TSLLongint>(c, 1)->Value();
    const double r = LogX(x, base);
    ReplaceWithReal(c, 2, r);
}

void DoSin(TSLContextImplementation& c) { UnaryReal(c, [](double x) { return std::sin(x); }); }
void DoCos(TSLContextImplementation& c) { UnaryReal(c, [](double x) { return std::cos(x); }); }

void DoAtan(TSLContextImplementation& c) {
    const double x = PeekAs<TSLDouble>(c, 0)->Value();
    const double y = PeekAs<TSLDouble>(c, 1)->Value();
    ReplaceWithReal(c, 2, std::atan2(y, x));
}

}  // namespace tarvik::script::builtins
