// The language's control flow through script text: names, blocks, procedures, loops, exits,
// exceptions and dictionaries.
#include <gtest/gtest.h>

#include "script_test_support.h"

using tarvik::script::testing::Eval;

namespace {

struct Case {
    const char* source;
    const char* expected;
};

void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Eval(c.source), c.expected) << c.source;
}

TEST(ControlTest, NamesAndBlocks) {
    ExpectAll({
        {"", "[S ] "},
        {"[B 1 2 ] ", "[S [B 1 2 ] ] "},  // a block in code is pushed
        {"/b [B 1 2 ] def b", "[S 1 2 ] "},  // a block reached through a name runs
        {"/x 5 def x x", "[S 5 5 ] "},
        {"/x /y def x", "[S /y ] "},
        {"/x 1 def /x 2 def currentdict", "[S [D /x 2 ] ] "},
        {"/x 1 def /y 2 def /x 3 def currentdict", "[S [D /y 2 /x 3 ] ] "},
        {"undefinedname", "error: object with name 'undefinedname' not found"},
        {"[A 1 [B 2 ] ] ", "[S [A 1 [B 2 ] ] ] "},
        {"/b [B 1 @0 2 ] def b", "[S 1 2 ] "},  // a nil element does nothing
        {"System:true Global:x", "error: object with name 'Global:x' not found"},
        {"/d [D /e [D /v 7 ] ] def d.e.v", "[S 7 ] "},
        {"/d 1 def d.e", "error: object with name 'd.e' not found"},
        {"true false", "[S #1 #0 ] "},
    });
}

TEST(ControlTest, Procedures) {
    ExpectAll({
        {"10 20 [P [A /a /b ] a b 99 /c 3 def [A /c ] ] exec", "[S 3 ] "},
        {"/p [P [A /a /b ] [A /a /b ] ] def 10 20 p", "[S 10 20 ] "},
        {"/p [P [A /a ] [A /c ] ] def 1 p", "error: TSLDictionary error: no object named c"},
        {"/p [P [A /a /a ] [A ] ] def 1 2 p", "error: TSLDictionary.AddObject: object with name 'a' already exists"},
        {"/p [P [A /a ] [A ] ] def p", "error: TSLStack.ObjectAtIndex: no object to fetch at index 0"},
        // Locals a script keeps stay as they were while later calls get fresh ones.
        {"/q [P [A /y ] /Global:kept currentdict def [A ] ] def /p [P [A /x ] [A /x ] ] def 7 q 8 p 9 p kept",
         "[S 8 9 [D /y 7 ] ] "},
        {"/p [P 1 [A ] ] def p", "error: TSLProcTokenizer.Init: Invalid Procedure(first object is not of type TSLArray)"},
        {"/p [P [A ] 1 ] def p", "error: TSLProcTokenizer.Init: Invalid Procedure(last object is not of type TSLArray)"},
        // Locals disappear after the call; the caller's dictionary is untouched.
        {"/p [P [A /a ] /t a def [A ] ] def 4 p /t currentdict exch known", "[S #0 ] "},
        {"/p [P [A ] 1 exitproc 2 /r 5 def [A ] ] def p", "[S ] "},
        {"/p [P [A ] /r 1 def exitproc /r 2 def [A /r ] ] def p", "[S 1 ] "},
        {"exitproc", "error: exitproc called without enclosing procedure"},
        // The body's dictionaries are popped at the end, never below the caller's count.
        {"/p [P [A ] [D ] begin [D ] begin /r 1 def [A /r ] ] def p currentdict /r known", "[S 1 #0 ] "},
    });
}

TEST(ControlTest, Loops) {
    ExpectAll({
        {"1 1 3 [B ] for", "[S 1 2 3 ] "},
        {"3 -1 1 [B ] for", "[S 3 2 1 ] "},
        {"1.0 0.5 2.0 [B ] for", "[S 1.0 1.5 2.0 ] "},
        {"1 1 0 [B ] for", "[S ] "},
        {"1.5 1 3 [B ] for", "[S 1 2 3 ] "},  // integer loop: start truncated
        {"1 1 3.0 [B ] for", "error: Invalid class typecast"},
        {"0 0 0 1 [B pop 1 add dup 3 eq [B exitloop ] if ] for", "[S 3 ] "},  // step 0 until exitloop
        {"[A 1 2 3 ] [B 10 mul ] forall", "[S 10 20 30 ] "},
        {"[D /a 1 /b 2 ] [B ] forall", "[S /a /b ] "},
        {"3 [B 7 ] repeat", "[S 7 7 7 ] "},
        {"0 [B 7 ] repeat -2 [B 8 ] repeat", "[S ] "},
        {"0 [B 1 add dup 5 eq [B exitloop ] if ] loop", "[S 5 ] "},
        {"[B ] loop 1", "[S 1 ] "},
        {"exitloop", "error: exitloop called without enclosing loop"},
        {"1 exitblock 2", "[S 1 ] "},  // the script's own block
        {"/b [B 1 exitblock 2 ] def b 3", "[S 1 3 ] "},
        {"/b [B 1 [B 2 exitblock 3 ] exec 4 ] def b", "[S 1 2 4 ] "},
        // Forall reads the count again every round.
        {"/a [A 1 ] def a [B dup 4 lt [B 1 add a exch add ] [B pop ] ifelse ] forall a", "[S [A 1 2 3 4 ] ] "},
    });
}

TEST(ControlTest, Conditionals) {
    ExpectAll({
        {"true [B 1 ] if false [B 2 ] if", "[S 1 ] "},
        {"false [B 1 ] [B 2 ] ifelse", "[S 2 ] "},
        {"1 [B 1 ] if", "error: Invalid class typecast"},
        {"2 [B 1 [B /one ] 2 [B /two ] ] [B /other ] case", "[S /two ] "},
        {"9 [B 1 [B /one ] ] [B /other ] case", "[S /other ] "},
        {"'b' [B 'a' [B 1 ] 'b' [B 2 ] 'c' ] [B 0 ] case", "[S 2 ] "},
        {"'B' [B 'b' [B 2 ] ] [B 0 ] case", "[S 0 ] "},
        {"/k 3 def 3 [B k [B /named ] ] [B 0 ] case", "[S /named ] "},
        {"1 [B 'a' [B 1 ] ] [B 0 ] case", "error: Invalid class typecast"},
        {"1.5 [B ] [B ] case", "error: Procedure 'TSLCaseProcedure' doesn't work on object with class TSLDouble"},
        {"/n /x def /x 4 def n exec", "[S 4 ] "},
        {"[B 5 ] exec", "[S 5 ] "},
    });
}

TEST(ControlTest, Exceptions) {
    ExpectAll({
        {"[B 1 2 'boom' raisese 3 ] [B /Msg get ] tryexcept", "[S 'boom' ] "},
        {"[B nosuchname ] [B /Msg get ] tryexcept", "[S 'object with name @'nosuchname@' not found' ] "},
        {"[B [B 1 0 idiv ] [B /Msg get ] tryexcept 1 ] [B ] tryexcept", "[S 'Division by zero' 1 ] "},
        {"[B 1 ] [B 2 ] tryfinally", "[S 1 2 ] "},
        {"[B [B 'x' raisese ] [B 2 ] tryfinally ] [B /Msg get ] tryexcept", "[S 'x' ] "},
        {"[B 'plain' raise ] [B ] tryexcept", "[S 'plain' ] "},
        {"'plain' raise", "error: plain"},
        {"[D /Msg 'from dict' ] raise", "error: from dict"},
        {"5 raise", "error: exception object is not a dictionary"},
        {"'outer' raisese", "error: outer"},
        // The handler sees the stacks of the protected block's start.
        {"1 [B 2 3 [D ] begin 'x' raisese ] [B pop currentdict ] tryexcept", "[S 1 [D ] ] "},
        // A second native failure in the same run ends the run.
        {"[B 1 0 idiv ] [B pop ] tryexcept [B x ] [B pop 'caught' ] tryexcept", "error: object with name 'x' not found"},
        // A script's own raise keeps working after a handled failure.
        {"[B 1 0 idiv ] [B pop ] tryexcept [B 'again' raise ] [B ] tryexcept", "[S 'again' ] "},
        // exits unwind through final blocks.
        {"0 [B [B 1 add exitloop ] [B 100 add ] tryfinally ] loop", "[S 101 ] "},
        {"/p [P [A ] [B exitproc ] [B /r 7 def ] tryfinally [A /r ] ] def p", "[S 7 ] "},
        {"[B 1 exitblock 2 ] [B 3 ] tryfinally", "[S 1 3 ] "},
        // An exit inside a final block leaves at once and drops a pending exception.
        {"0 [B [B 1 add ] [B 100 add exitloop 1000 add ] tryfinally ] loop", "[S 101 ] "},
        {"0 [B [B 1 add ] [B 100 add [B exitloop ] exec 1000 add ] tryfinally ] loop", "[S 101 ] "},
        {"/p [P [A ] [B /r 1 def ] [B exitproc /r 2 def ] tryfinally [A /r ] ] def p", "[S 1 ] "},
        {"0 [B [B 'x' raisese ] [B 5 add exitloop ] tryfinally ] loop", "[S 5 ] "},
        {"[B [B 'x' raisese ] [B 1 exitblock 2 ] tryfinally 3 ] [B /Msg get ] tryexcept", "[S 1 3 ] "},
        {"/p [P [A ] [B 'x' raisese ] [B exitproc ] tryfinally [A ] ] def [B p 4 ] [B /Msg get ] tryexcept", "[S 4 ] "},
        // An exit from a protected block inside a running final block runs the inner final block first.
        {"0 [B [B 1 add ] [B [B exitloop ] [B 10 add ] tryfinally 1000 add ] tryfinally ] loop", "[S 11 ] "},
        // The interpreter's own raise cannot be hijacked by a script.
        {"/raisese [B 'hijacked' ] def /raise [B 'hijacked' ] def [B nosuch ] [B /Msg get ] tryexcept",
         "[S 'object with name @'nosuch@' not found' ] "},
        {"[B [B 'a' raisese ] [B 1 ] tryfinally 2 ] [B /Msg get 3 ] tryexcept", "[S 'a' 3 ] "},
    });
}

TEST(ControlTest, DictionariesAndNamespaces) {
    ExpectAll({
        {"end", "error: tried to delete global dictionary"},
        {"[B end ] [B pop ] tryexcept currentdict", "[S [D ] ] "},
        {"[D /a 1 ] begin a end", "[S 1 ] "},
        {"'Cfg' cnamespace /Cfg:Speed 5 def Cfg:Speed", "[S 5 ] "},
        {"'Cfg' cnamespace /Cfg:Axis [D ] def /Cfg:Axis.Speed 9 def Cfg:Axis", "[S [D /Speed 9 ] ] "},
        {"/No:x 1 def", "error: namespace 'No' not found"},
        {"/a.b 1 def currentdict", "[S [D /a.b 1 ] ] "},
        {"'Cfg' cnamespace 'Cfg' cnamespace", "error: TSLDictionary.AddObject: object with name 'Cfg' already exists"},
        {"'System' nknown 'Nope' nknown", "[S #1 #0 ] "},
        {"/add gknown /nothing gknown /System:add gknown", "[S #1 #0 #1 ] "},
        {"[D /a 1 ] dup /a known exch /b known", "[S #1 #0 ] "},
        {"/d [D /a 1 /b 2 ] def d /a undef d 'b' undef d /zz undef d", "[S [D ] ] "},
        {"5 dict /a 1 /b 2 2 cdict", "[S [D ] [D /a 1 /b 2 ] ] "},
        {"/a 1 /a 2 2 cdict", "error: TSLDictionary.AddObject: object with name 'a' already exists"},
        {"/a 1 5 cdict", "error: pair count (5) out of bounds (1)"},
        {"/T [D:Point /X 0 /Y 0 ] def /Y 2 /X 1 2 T crec", "[S [R [D:Point /X 0 /Y 0 ] [A 1 2 ] ] ] "},
        {"/T [D:Point /X 0 ] def /Z 2 1 T crec", "error: TSLRecord.GetObjWithName: object with name 'Z' not found"},
        {"[D:Point /X 0 ] 0 exch crec getrectype", "[S /Point ] "},
        {"[A:Named ] getident", "[S /Named ] "},
    });
}

}  // namespace
