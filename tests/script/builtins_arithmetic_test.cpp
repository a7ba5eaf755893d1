// The arithmetic group through script text: arithmetic, comparisons, bit operations and
// conversions, with their failures.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script_test_support.h"

using tarvik::script::testing::Eval;

namespace {

// A script and what it leaves: the stack contents between "[S " and "] " (each element followed
// by a space), or "error: <message>".
struct Case {
    // Script text passed unchanged to Eval; each row is evaluated by its own Eval call, and a row
    // with several operations checks what they leave together.
    const char* script;
    // Short form of the result: the stack elements each followed by a space, as in "3 ", an empty
    // string for a stack left empty (as in the array add rows), or a full "error: " text. Expected
    // turns it into what Eval returns.
    const char* expected;
};

// Widens a short expectation into Eval's format. Example: "3 " becomes "[S 3 ] " and "" becomes
// "[S ] ", while "error: Division by zero" stays as it is.
std::string Expected(std::string_view e) {
    // An error takes the place of the stack in Eval's output, so the text is compared whole
    // without the wrapper; the prefix test keys on "error: " including its space.
    if (e.starts_with("error: ")) return std::string(e);
    // No space is inserted before "] " because the short form already ends with one after its last
    // element.
    return "[S " + std::string(e) + "] ";
}

// Checks the cases in order and carries on after a mismatch, because EXPECT_EQ records the failure
// without ending the test; the script is appended to the failure message so the failing row can be
// found among many.
void RunCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(Eval(c.script), Expected(c.expected)) << "script: " << c.script;
}

// Shared expectation for rows where a built-in gets an operand it cannot read as the needed type,
// such as a string paired with an int or a real given to idiv. Unlike the "doesn't work on object
// with class" message, it names no class.
constexpr const char* kInvalidCast = "error: Invalid class typecast";

// Two ints wrap on 64 bits (9223372036854775807 plus 1 gives the minimum, 4294967296 squared gives
// 0, the 2^64 that does not fit), an int with a real gives a real, and two strings concatenate.
// Reals that overflow fail with the operation's name and "result out of range".
TEST(ArithmeticBuiltins, AddSubMul) {
    RunCases({
        {"1 2 add", "3 "},
        {"1 2.5 add", "3.5 "},
        {"2.5 1 add", "3.5 "},
        {"1.5 2.5 add", "4.0 "},
        {"'ab' 'cd' add", "'abcd' "},
        {"'' '' add", "'' "},
        {"'a' 1 add", kInvalidCast},
        {"1 'a' add", kInvalidCast},
        {"2.5 /x add", kInvalidCast},
        // An array takes the value as a new element; nothing is pushed.
        {"/a [A 1 ] def a 5 add a", "[A 1 5 ] "},
        {"[A ] 'x' add", ""},
        {"[D ] 1 add", "error: Procedure 'TSLAddProcedure' doesn't work on object with class TSLDictionary"},
        {"#1 #1 add", "error: Procedure 'TSLAddProcedure' doesn't work on object with class TSLBoolean"},
        {"9223372036854775807 1 add", "-9223372036854775808 "},
        {"5 3 sub", "2 "},
        {"5 0.5 sub", "4.5 "},
        {"0.5 5 sub", "-4.5 "},
        {"-9223372036854775808 1 sub", "9223372036854775807 "},
        {"'b' 'a' sub", "error: Procedure 'TSLSubProcedure' doesn't work on object with class TSLString"},
        {"6 7 mul", "42 "},
        {"1.5 2 mul", "3.0 "},
        {"4294967296 4294967296 mul", "0 "},
        {"3037000500 3037000500 mul", "-9223372036709301616 "},
        {"1e308 10.0 mul", "error: mul: result out of range"},
        {"1e308 1e308 add", "error: add: result out of range"},
        {"-1e308 1e308 sub", "error: sub: result out of range"},
    });
}

// div gives a real even for two ints (7 2 div gives 3.5), while idiv and mod need two ints. idiv
// truncates toward zero (-7 2 gives -3) and mod takes the dividend's sign (-7 2 gives -1, 7 -2
// gives 1). The one overflowing pair, the minimum divided by -1, gives the minimum for idiv and 0
// for mod rather than failing. A zero divisor fails for ints and reals alike.
TEST(ArithmeticBuiltins, Division) {
    RunCases({
        {"7 2 div", "3.5 "},
        {"1 4 div", "0.25 "},
        {"7.5 2.5 div", "3.0 "},
        {"1 0 div", "error: Division by zero"},
        {"1.0 0.0 div", "error: Division by zero"},
        {"0 0.0 div", "error: Division by zero"},
        {"1e308 0.1 div", "error: div: result out of range"},
        {"'a' 1 div", "error: Procedure 'TSLDivProcedure' doesn't work on object with class TSLString"},
        {"7 2 idiv", "3 "},
        {"-7 2 idiv", "-3 "},
        {"7 0 idiv", "error: Division by zero"},
        {"-9223372036854775808 -1 idiv", "-9223372036854775808 "},
        {"7.0 2 idiv", kInvalidCast},
        {"7 2.0 idiv", kInvalidCast},
        {"-7 2 mod", "-1 "},
        {"7 -2 mod", "1 "},
        {"7 0 mod", "error: Division by zero"},
        {"-9223372036854775808 -1 mod", "0 "},
        {"7.0 2 mod", kInvalidCast},
        // The script goes on after a handled failure.
        {"5 [B 1 0 idiv ] [B begin Msg end ] tryexcept", "5 'Division by zero' "},
    });
}

// The rounding built-ins return ints; round sends exact halves to the even neighbour (2.5 gives 2,
// 3.5 gives 4, -2.5 gives -2). A real outside the 64-bit range fails, and the message shows it in
// upper-case exponent form, as '1E19'. neg and abs of the minimum int give the minimum back, since
// its positive value does not fit.
TEST(ArithmeticBuiltins, SignAndRounding) {
    RunCases({
        {"5 neg", "-5 "},
        {"-2.5 neg", "2.5 "},
        {"-9223372036854775808 neg", "-9223372036854775808 "},
        {"-3 abs", "3 "},
        {"-2.5 abs", "2.5 "},
        {"-9223372036854775808 abs", "-9223372036854775808 "},
        {"'x' neg", "error: Procedure 'TSLNegProcedure' doesn't work on object with class TSLString"},
        {"'x' abs", "error: Procedure 'TSLAbsProcedure' doesn't work on object with class TSLString"},
        {"2.1 ceil", "3 "},
        {"-2.9 ceil", "-2 "},
        {"7 ceil", "7 "},
        {"2.9 floor", "2 "},
        {"-2.1 floor", "-3 "},
        {"-7 floor", "-7 "},
        {"5000000000.5 floor", "5000000000 "},
        {"-5000000000.5 ceil", "-5000000000 "},
        {"2.5 round", "2 "},
        {"3.5 round", "4 "},
        {"-2.5 round", "-2 "},
        {"2.6 round", "3 "},
        {"9 round", "9 "},
        {"-2.7 trunc", "-2 "},
        {"2.7 trunc", "2 "},
        {"-9223372036854775808 trunc", "-9223372036854775808 "},
        {"1e19 trunc", "error: '1E19' is not a valid integer value"},
        {"-1e19 ceil", "error: '-1E19' is not a valid integer value"},
        {"1e19 floor", "error: '1E19' is not a valid integer value"},
        {"1e300 round", "error: '1E300' is not a valid integer value"},
        {"'x' ceil", "error: Procedure 'TSLCeilProcedure' doesn't work on object with class TSLString"},
        {"'x' floor", "error: Procedure 'TSLFloorProcedure' doesn't work on object with class TSLString"},
        {"'x' round", "error: Procedure 'TSLRoundProcedure' doesn't work on object with class TSLString"},
        {"'x' trunc", "error: Procedure 'TSLTruncProcedure' doesn't work on object with class TSLString"},
    });
}

// power works on two ints with 64-bit wraparound (-2 63 gives the minimum, 2 64 gives 0), and 2 -1
// power gives 1. exp needs two reals and tells an undefined argument (a negative base with a
// fractional exponent, or zero to a negative power) apart from an overflowing result.
TEST(ArithmeticBuiltins, PowersAndRoots) {
    RunCases({
        {"16 sqrt", "4.0 "},
        {"2.25 sqrt", "1.5 "},
        {"-1 sqrt", "error: sqrt: argument out of range"},
        {"-0.5 sqrt", "error: sqrt: argument out of range"},
        {"'x' sqrt", "error: Procedure 'TSLSqrtProcedure' doesn't work on object with class TSLString"},
        {"2 10 power", "1024 "},
        {"3 0 power", "1 "},
        {"2 -1 power", "1 "},
        {"0 0 power", "1 "},
        {"-2 63 power", "-9223372036854775808 "},
        {"2 64 power", "0 "},
        {"3 40 power", "-6289078614652622815 "},
        // Both operands count with all 64 bits.
        {"2 4294967298 power", "0 "},
        {"4294967298 2 power", "17179869188 "},
        // Squaring: a huge exponent finishes at once.
        {"3 9223372036854775807 power", "-6148914691236517205 "},
        {"2.0 10 power", kInvalidCast},
        {"2.0 10.0 exp", "1024.0 "},
        {"-2.0 3.0 exp", "-8.0 "},
        {"4.0 0.5 exp", "2.0 "},
        {"2 10 exp", kInvalidCast},
        {"2.0 10 exp", kInvalidCast},
        {"-8.0 0.5 exp", "error: exp: argument out of range"},
        {"0.0 -1.0 exp", "error: exp: argument out of range"},
        {"10.0 400.0 exp", "error: exp: result out of range"},
    });
}

// ln, log2, log10, sin and cos need a real. logx takes two ints, value then base, and returns a
// real; a value of 0 or below and a base of 1 or below are out of range. atan takes two reals and
// behaves like atan2 with the first operand as y, so 0.0 -1.0 atan gives pi and 0.0 0.0 atan gives
// 0.0.
TEST(ArithmeticBuiltins, LogarithmsAndTrigonometry) {
    RunCases({
        {"1.0 ln", "0.0 "},
        {"1024.0 log2", "10.0 "},
        {"1000.0 log10", "3.0 "},
        {"0.0 ln", "error: ln: argument out of range"},
        {"-1.0 ln", "error: ln: argument out of range"},
        {"0.0 log2", "error: log2: argument out of range"},
        {"-5.0 log10", "error: log10: argument out of range"},
        {"1 ln", kInvalidCast},
        {"8 log2", kInvalidCast},
        {"8 2 logx", "3.0 "},
        {"1000 10 logx", "3.0 "},
        {"1 10 logx", "0.0 "},
        {"1099511627776 2 logx", "40.0 "},
        {"10 3 logx", "2.095903274289385 "},
        {"0 2 logx", "error: logx: argument out of range"},
        {"-8 2 logx", "error: logx: argument out of range"},
        {"8 1 logx", "error: logx: argument out of range"},
        {"8 0 logx", "error: logx: argument out of range"},
        {"8 -2 logx", "error: logx: argument out of range"},
        {"8.0 2 logx", kInvalidCast},
        {"0.0 sin", "0.0 "},
        {"0.0 cos", "1.0 "},
        {"1.0 1.0 atan", "0.785398163397448 "},
        {"0.0 -1.0 atan", "3.141592653589793 "},
        {"0.0 0.0 atan", "0.0 "},
        {"0 sin", kInvalidCast},
        {"0 cos", kInvalidCast},
        {"1 1.0 atan", kInvalidCast},
    });
}

// eq and ne compare operands of any two classes without failing: an int and a real compare by
// value, strings compare with case ('abc' and 'ABC' differ), arrays compare element by element,
// and operands of unrelated kinds, such as an int and a string, give #0.
TEST(ArithmeticBuiltins, Equality) {
    RunCases({
        {"'abc' 'ABC' eq", "#0 "},
        {"'abc' 'abc' eq", "#1 "},
        {"1 1.0 eq", "#1 "},
        {"1.0 1 eq", "#1 "},
        // The right operand is asked: an int compares with the truncated real.
        {"3 3.7 eq", "#0 "},
        {"3.7 3 eq", "#1 "},
        {"3.7 3 ne", "#0 "},
        {"1 '1' eq", "#0 "},
        {"/x /x eq", "#1 "},
        {"true false eq", "#0 "},
        {"[A 1 'a' ] [A 1 'a' ] eq", "#1 "},
        {"[A 1 ] [A 2 ] eq", "#0 "},
        {"1 2 ne", "#1 "},
        {"'a' 'a' ne", "#0 "},
    });
}

// String ordering ignores letter case, so 'abc' and 'ABC' are neither less nor greater, and a
// prefix sorts first. A mixed int and real pair is compared as reals: 9007199254740993 becomes
// 9007199254740992.0, so the pair compares equal and gt gives #0. Strings, names and booleans
// cannot be ordered against numbers or against each other.
TEST(ArithmeticBuiltins, Ordering) {
    RunCases({
        {"'abc' 'ABD' lt", "#1 "},
        {"'abc' 'ABC' lt", "#0 "},
        {"'abc' 'ABC' le", "#1 "},
        {"'abc' 'ABC' ge", "#1 "},
        {"'ab' 'abc' lt", "#1 "},
        {"'b' 'A' gt", "#1 "},
        {"'' 'a' lt", "#1 "},
        // Bytes compare unsigned.
        {"'@FF' 'a' gt", "#1 "},
        {"1 2 lt", "#1 "},
        {"2 1.5 gt", "#1 "},
        {"1.5 2 ge", "#0 "},
        {"2 2 ge", "#1 "},
        {"2 2.0 le", "#1 "},
        {"2 2 gt", "#0 "},
        // Two ints compare exactly; a mixed pair as reals.
        {"9007199254740993 9007199254740992 gt", "#1 "},
        {"9007199254740993 9007199254740992.0 gt", "#0 "},
        {"-9223372036854775808 9223372036854775807 lt", "#1 "},
        {"'a' 1 lt", kInvalidCast},
        {"1 'a' lt", kInvalidCast},
        {"/x /y le", kInvalidCast},
        {"#1 #0 gt", kInvalidCast},
        {"'a' #0 ge", kInvalidCast},
    });
}

// and, or and xor take two booleans or two ints but not one of each; not flips a boolean or every
// bit of an int (5 gives -6). Shift counts outside 0..63, negative ones included, give 0, and shr
// fills with zeros: -16 1 shr clears the sign bit and gives 9223372036854775800.
TEST(ArithmeticBuiltins, BitOperations) {
    RunCases({
        {"true false and", "#0 "},
        {"true true and", "#1 "},
        {"true false or", "#1 "},
        {"false false or", "#0 "},
        {"true true xor", "#0 "},
        {"true false xor", "#1 "},
        {"12 10 and", "8 "},
        {"12 10 or", "14 "},
        {"12 10 xor", "6 "},
        {"5 not", "-6 "},
        {"true not", "#0 "},
        {"#0 not", "#1 "},
        {"1 true and", kInvalidCast},
        {"true 1 or", kInvalidCast},
        {"1.0 1 and", "error: Procedure 'TSLAndProcedure' doesn't work on object with class TSLDouble"},
        {"'a' 'b' or", "error: Procedure 'TSLOrProcedure' doesn't work on object with class TSLString"},
        {"1.0 1 xor", "error: Procedure 'TSLXorProcedure' doesn't work on object with class TSLDouble"},
        {"'a' not", "error: Procedure 'TSLNotProcedure' doesn't work on object with class TSLString"},
        {"1 4 shl", "16 "},
        {"1 63 shl", "-9223372036854775808 "},
        {"1 64 shl", "0 "},
        {"1 -1 shl", "0 "},
        {"256 4 shr", "16 "},
        // Zeros are shifted in.
        {"-1 60 shr", "15 "},
        {"-16 1 shr", "9223372036854775800 "},
        {"-1 64 shr", "0 "},
        {"-1 -1 shr", "0 "},
        {"1 1.0 shl", kInvalidCast},
        {"1.0 1 shr", kInvalidCast},
    });
}

// cvi truncates reals and parses decimal or $-prefixed hex text, rejecting fractions, empty text
// and values past 64 bits. cvr parses text with a dot and optional exponent, turns underflow into
// 0.0 but rejects overflow and a comma. cvs prints ints, reals (with .0 or an upper-case exponent)
// and names. chki and chkr report with a boolean whether text would convert, instead of failing.
TEST(ArithmeticBuiltins, NumberConversions) {
    RunCases({
        {"3.9 cvi", "3 "},
        {"-3.9 cvi", "-3 "},
        {"7 cvi", "7 "},
        {"'42' cvi", "42 "},
        {"'-42' cvi", "-42 "},
        {"'$1F' cvi", "31 "},
        {"'x' cvi", "error: 'x' is not a valid integer value"},
        {"'' cvi", "error: '' is not a valid integer value"},
        {"'1.5' cvi", "error: '1.5' is not a valid integer value"},
        {"1e19 cvi", "error: '1E19' is not a valid integer value"},
        {"/x cvi", "error: Procedure 'TSLCviProcedure' doesn't work on object with class TSLIdent"},
        {"5 cvr", "5.0 "},
        {"-1 cvr", "-1.0 "},
        {"4294967296 cvr", "4294967296.0 "},
        {"2.5 cvr", "2.5 "},
        {"'2.5' cvr", "2.5 "},
        {"'1e3' cvr", "1000.0 "},
        {"'abc' cvr", "error: 'abc' is not a valid floating point value"},
        {"'1,5' cvr", "error: '1,5' is not a valid floating point value"},
        {"'1e-400' cvr", "0.0 "},
        {"'-1e-330' cvr 1.0 add", "1.0 "},
        {"'1e-99999999999999999999' cvr", "0.0 "},
        {"'1e99999999999999999999' cvr", "error: '1e99999999999999999999' is not a valid floating point value"},
        {"#1 cvr", "error: Procedure 'TSLCvrProcedure' doesn't work on object with class TSLBoolean"},
        {"42 cvs", "'42' "},
        {"-42 cvs", "'-42' "},
        {"2.5 cvs", "'2.5' "},
        {"0.1 cvs", "'0.1' "},
        {"1e20 cvs", "'1E20' "},
        {"1.5e-7 cvs", "'1.5E-7' "},
        {"/abc cvs", "'abc' "},
        {"'x' cvs", "error: Procedure 'TSLCvsProcedure' doesn't work on object with class TSLString"},
        {"'abc' cvn", "/abc "},
        {"5 cvn", kInvalidCast},
        {"'12' chki", "#1 "},
        {"'$FF' chki", "#1 "},
        {"'1.5' chki", "#0 "},
        {"'99999999999999999999' chki", "#0 "},
        {"12 chki", kInvalidCast},
        {"'1.5' chkr", "#1 "},
        {"'7' chkr", "#1 "},
        {"'1e400' chkr", "#0 "},
        {"'1e-400' chkr", "#1 "},
        {"'-1e-330' chkr", "#1 "},
        {"'x' chkr", "#0 "},
        {"1.5 chkr", kInvalidCast},
    });
}

// cvri reads text in the given base with an optional leading minus and letters in either case,
// reads an empty string as 0, and accepts exactly the 64-bit range. cvrs prints in bases 2 to 36
// with upper-case digits. cvrls and cvrli use a digit set of their own: 34 prints as 'Z' and 35 as
// '10', so it has 35 digits, and 'O' and lower-case letters are rejected; both extremes survive
// the round trip.
TEST(ArithmeticBuiltins, BaseConversions) {
    RunCases({
        {"'ff' 16 cvri", "255 "},
        {"'FF' 16 cvri", "255 "},
        {"'-101' 2 cvri", "-5 "},
        {"'zz' 36 cvri", "1295 "},
        {"'' 10 cvri", "0 "},
        {"'7FFFFFFFFFFFFFFF' 16 cvri", "9223372036854775807 "},
        {"'-8000000000000000' 16 cvri", "-9223372036854775808 "},
        {"'8000000000000000' 16 cvri", "error: '8000000000000000' is not a valid integer value"},
        {"'G' 16 cvri", "error: StrBaseXToInt: Invalid char 'G' in string"},
        {"'2' 2 cvri", "error: StrBaseXToInt: Invalid char '2' in string"},
        {"'1' 0 cvri", "error: StrBaseXToInt: Invalid char '1' in string"},
        {"'1.5' 10 cvri", "error: Char36ToInt: Value has to be '0'..'9', 'A'..'Z' or 'a'..'z'"},
        {"'+1' 10 cvri", "error: Char36ToInt: Value has to be '0'..'9', 'A'..'Z' or 'a'..'z'"},
        {"12 10 cvri", kInvalidCast},
        {"'12' 10.0 cvri", kInvalidCast},
        {"255 16 cvrs", "'FF' "},
        {"-255 16 cvrs", "'-FF' "},
        {"5 2 cvrs", "'101' "},
        {"0 2 cvrs", "'0' "},
        {"35 36 cvrs", "'Z' "},
        {"-9223372036854775808 16 cvrs", "'-8000000000000000' "},
        {"5 1 cvrs", "error: IntToStrBaseX: Base must between 2 and 36"},
        {"5 37 cvrs", "error: IntToStrBaseX: Base must between 2 and 36"},
        {"'5' 10 cvrs", kInvalidCast},
        {"34 cvrls", "'Z' "},
        {"24 cvrls", "'P' "},
        {"35 cvrls", "'10' "},
        {"-24 cvrls", "'-P' "},
        {"0 cvrls", "'0' "},
        {"'Z' cvrli", "34 "},
        {"'P' cvrli", "24 "},
        {"'-10' cvrli", "-35 "},
        {"'O' cvrli", "error: StrChArrToInt: Invalid char 'O' in string"},
        {"'z' cvrli", "error: StrChArrToInt: Invalid char 'z' in string"},
        {"-9223372036854775808 cvrls cvrli", "-9223372036854775808 "},
        {"9223372036854775807 cvrls cvrli", "9223372036854775807 "},
        {"'ZZZZZZZZZZZZZZ' cvrli", "error: 'ZZZZZZZZZZZZZZ' is not a valid integer value"},
        {"5 cvrli", kInvalidCast},
        {"'5' cvrls", kInvalidCast},
    });
}

// The index in the message counts down from the top, with 0 as the top. add and idiv report index
// 1, the deeper operand, even when the stack is empty, while eq and cvrls report index 0.
TEST(ArithmeticBuiltins, MissingOperands) {
    RunCases({
        {"add", "error: TSLStack.ObjectAtIndex: no object to fetch at index 1"},
        {"1 idiv", "error: TSLStack.ObjectAtIndex: no object to fetch at index 1"},
        {"eq", "error: TSLStack.ObjectAtIndex: no object to fetch at index 0"},
        {"cvrls", "error: TSLStack.ObjectAtIndex: no object to fetch at index 0"},
    });
}

// Doubling a string stops with a message well before memory runs out.
// A nil operand (an array's empty element) is refused like an operand of the wrong class; nil
// equals only nil.
TEST(ArithmeticBuiltins, NilOperands) {
    // get on an array holding @0 yields nil. With the int deeper and nil on top the typecast
    // message results, while nil deeper makes add name class nil; for uses nil as its limit and
    // fails like a wrong-class limit. eq answers #0 with nil on either side.
    RunCases({
        {"1 [A @0 ] 0 get add", kInvalidCast},
        {"[A @0 ] 0 get 1 add", "error: Procedure 'TSLAddProcedure' doesn't work on object with class nil"},
        {"1 [A @0 ] 0 get sub", kInvalidCast},
        {"1 [A @0 ] 0 get lt", kInvalidCast},
        {"[A @0 ] 0 get 1 lt", kInvalidCast},
        {"[A @0 ] 0 get dup eq", "#1 "},
        {"1 [A @0 ] 0 get eq", "#0 "},
        {"[A @0 ] 0 get 1 eq", "#0 "},
        {"1 1 [A @0 ] 0 get [B ] for", kInvalidCast},
    });
}

// Each round doubles s from 1 byte, so round k leaves 2^k bytes; round 26 reaches 67108864, the
// limit, and the add in round 27 would give 134217728, so the run stops there out of the 40
// rounds.
TEST(ArithmeticBuiltins, StringGrowthIsBounded) {
    EXPECT_EQ(Eval("/s 'a' def 40 [B /s s s add def ] repeat"),
              "error: add: string too long (134217728 bytes, at most 67108864)");
}

}  // namespace
