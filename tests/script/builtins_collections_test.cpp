// Built-ins for the operand stack, composites, strings and object handles, run as script text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "script/builtins/builtins.h"
#include "script/interp/context_impl.h"
#include "script/objects/object_handles.h"
#include "script_test_support.h"
#include "script/objects/record.h"

using namespace tarvik;
using namespace tarvik::script;
using tarvik::script::testing::Eval;

namespace {

struct Case {
    // The full Eval output, compared verbatim: no wrapper is added, so each row spells out "[S "
    // and "] " itself or gives the whole "error: " text.
    const char* script;
    const char* expected;
};

// Runs every row and carries on after a mismatch, since EXPECT_EQ records the failure without
// ending the test; the script text is streamed as the failure note.
void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

// index 0 copies the top. The bound in the message is the stack size without the index operand, so
// 1 2 3 3 index reports (3) out of bounds (3), and a negative index fails too.
TEST(CollectionsBuiltins, StackManipulation) {
    ExpectAll({
        {"1 2 pop", "[S 1 ] "},
        {"pop", "error: TSLStack.ObjectAtIndex: no object to fetch at index 0"},
        {"1 2 exch", "[S 2 1 ] "},
        {"1 exch", "error: TSLStack.ObjectAtIndex: no object to fetch at index 1"},
        // dup copies deeply: changing the copy's inner array leaves the original alone.
        {"[A [A 1 ] ] dup 0 get 0 9 put", "[S [A [A 1 ] ] ] "},
        {"'ab' dup 0 'X' putsubstr", "[S 'ab' 'Xb' ] "},
        // A copied block is a plain array.
        {"[B 1 ] dup", "[S [B 1 ] [A 1 ] ] "},
        {"dup", "error: TSLStack.ObjectAtIndex: no object to fetch at index 0"},
        {"1 2 3 0 index", "[S 1 2 3 3 ] "},
        {"1 2 3 2 index", "[S 1 2 3 1 ] "},
        {"[A [A 1 ] ] 0 index 0 get 0 9 put", "[S [A [A 1 ] ] ] "},
        {"1 2 3 3 index", "error: TSLIndexProcedure.Execute: index (3) out of bounds (3)"},
        {"1 -1 index", "error: TSLIndexProcedure.Execute: index (-1) out of bounds (1)"},
        // Not truncated to 32 bits (which would be index 0).
        {"1 4294967296 index", "error: TSLIndexProcedure.Execute: index (4294967296) out of bounds (1)"},
        {"0 index", "error: TSLIndexProcedure.Execute: index (0) out of bounds (0)"},
        {"1 1.0 index", "error: Invalid class typecast"},
    });
}

// assign copies the source into the target object, which stays on the stack, and needs both
// operands of one class: int with real, array with block, and array with dictionary all fail. A
// name changed this way inside a stored block changes what the block looks up when run again, even
// for a name defined only after the assign.
TEST(CollectionsBuiltins, Assign) {
    ExpectAll({
        // The target itself comes back (the second entry points at the first).
        {"/a [A 1 ] def a [A 2 3 ] assign a", "[S [A 2 3 ] @2 ] "},
        {"[D /a 1 ] [D /b [A 2 ] ] assign", "[S [D /b [A 2 ] ] ] "},
        {"1 5 assign", "[S 5 ] "},
        {"'ab' 'cd' assign", "[S 'cd' ] "},
        {"/a /b assign", "[S /b ] "},
        // A name already run as code resolves by its new text afterwards.
        {"/x 1 def /y 2 def /b [B x ] def b currentdict /b get 0 get /y assign pop b", "[S 1 2 ] "},
        {"/x 1 def /b [B x ] def b currentdict /b get 0 get /yy assign pop /yy 3 def b", "[S 1 3 ] "},
        {"1 2.5 assign", "error: Invalid class typecast"},
        {"[A ] [B 1 ] assign", "error: Invalid class typecast"},
        {"[A ] [D ] assign", "error: Invalid class typecast"},
        {"1 assign", "error: TSLStack.ObjectAtIndex: no object to fetch at index 1"},
        // The source is copied, not shared.
        {"/b [A [A 1 ] ] def [A ] b assign 0 get 0 9 put b", "[S [A [A 1 ] ] ] "},
    });
}

// get returns the stored element itself, counts a stack from its top and finds dictionary names
// regardless of case (/KEY finds /key). put may append at index count but not beyond; on a
// dictionary it refuses a name present in any case, which puts replaces instead. Records allow get
// and put only for their existing fields and refuse del. Index values past 32 bits fail instead of
// wrapping.
TEST(CollectionsBuiltins, GetPutPutsDelIns) {
    ExpectAll({
        {"[A 1 2 3 ] 1 get", "[S 2 ] "},
        // The element itself, not a copy.
        {"/a [A [A 1 ] ] def a 0 get 0 9 put a", "[S [A [A 9 ] ] ] "},
        // A stack counts from its top.
        {"[S 1 2 3 ] 0 get", "[S 3 ] "},
        {"[A 1 ] 1 get", "error: TSLArray.ObjectAtIndex: no object to fetch at index 1"},
        {"[A 1 ] -1 get", "error: TSLArray.ObjectAtIndex: no object to fetch at index -1"},
        {"[A 1 ] 4294967296 get", "error: TSLArray.ObjectAtIndex: no object to fetch at index 4294967296"},
        {"[A 1 ] 0.0 get", "error: Invalid class typecast"},
        {"[D /key 1 ] /KEY get", "[S 1 ] "},
        {"[D /k 1 ] /x get", "error: TSLDictionary error: no object named x"},
        {"[D /k 1 ] 'k' get", "error: Invalid class typecast"},
        {"0 [D /a 1 /b 2 ] crec /b get", "[S 2 ] "},
        {"0 [D /a 1 ] crec /x get", "error: TSLRecord.GetObjWithName: object with name 'x' not found"},
        {"'ab' 0 get", "error: Procedure 'TSLGetProcedure' doesn't work on object with class TSLString"},

        {"/a [A 1 ] def a 0 5 put a", "[S [A 5 ] ] "},
        {"/a [A 1 ] def a 1 5 put a", "[S [A 1 5 ] ] "},
        {"[A 1 ] 2 5 put", "error: TSLArray.SetObjAtIndex: index (2) out of bounds (1)"},
        {"[A 1 ] -1 5 put", "error: TSLArray.SetObjAtIndex: index (-1) out of bounds (1)"},
        {"[A 1 ] 4294967296 5 put", "error: TSLArray.SetObjAtIndex: index (4294967296) out of bounds (1)"},
        // On a stack index = count adds at the bottom.
        {"/s [S 1 2 ] def s 2 0 put s", "[S [S 0 1 2 ] ] "},
        {"/d [D /k 1 ] def d /n 2 put d", "[S [D /k 1 /n 2 ] ] "},
        {"[D /k 1 ] /K 2 put", "error: TSLDictionary.AddObject: object with name 'K' already exists"},
        {"/r 0 [D /a 1 /b 2 ] crec def r /a 7 put r /a get", "[S 7 ] "},
        {"0 [D /a 1 ] crec /c 7 put", "error: TSLRecord.GetObjWithName: object with name 'c' not found"},
        {"1 2 3 put", "error: Procedure 'TSLPutProcedure' doesn't work on object with class TSLLongint"},

        // puts replaces, and the replaced key moves to the end.
        {"/d [D /a 1 /b 2 ] def d /A 3 puts d", "[S [D /b 2 /A 3 ] ] "},
        {"/d [D /a 1 ] def d /c 3 puts d", "[S [D /a 1 /c 3 ] ] "},
        {"[D ] 'a' 1 puts", "error: Invalid class typecast"},
        {"[A ] /a 1 puts", "error: Invalid class typecast"},

        {"/a [A 1 2 3 ] def a 1 del a", "[S [A 1 3 ] ] "},
        {"[A 1 2 3 ] 3 del", "error: TSLArray.DelObjAtIndex: index (3) out of bounds (3)"},
        {"[A 1 ] -4294967295 del", "error: TSLArray.DelObjAtIndex: index (-4294967295) out of bounds (1)"},
        {"/d [D /a 1 /b 2 ] def d /A del d", "[S [D /b 2 ] ] "},
        {"/d [D /a 1 /b 2 ] def d 'b' del d", "[S [D /a 1 ] ] "},
        {"[D /a 1 ] /x del", "error: TSLDictionary.RemoveObject: object with name 'x' not found"},
        {"[D /a 1 ] 0 del", "error: Invalid class typecast"},
        {"0 [D /a 1 ] crec /a del", "error: Procedure 'TSLDelProcedure' doesn't work on object with class TSLRecord"},

        {"/a [A 1 3 ] def a 1 2 ins a", "[S [A 1 2 3 ] ] "},
        {"/a [A 1 3 ] def a 2 9 ins a", "[S [A 1 3 9 ] ] "},
        {"[A 1 3 ] 3 9 ins", "error: TSLArray.InsObjAtIndex: index (3) out of bounds (2)"},
        {"[A ] 2147483648 9 ins", "error: TSLArray.InsObjAtIndex: index (2147483648) out of bounds (0)"},
        {"[D ] 0 1 ins", "error: Invalid class typecast"},
    });
}

// count works on arrays, blocks and dictionaries but not on records or strings. carr gathers the
// top n operands into an array in stack order. getsubarr takes index then count, and the count
// bound is what remains after the index: [A 1 2 ] 1 2 reports count (2) out of bounds (1).
// putsubarr overwrites from the index and grows the target when the source runs past its end.
TEST(CollectionsBuiltins, CountAndArrays) {
    ExpectAll({
        {"[A 1 2 ] count", "[S 2 ] "},
        {"[B ] count", "[S 0 ] "},
        {"[D /a 1 ] count", "[S 1 ] "},
        {"0 [D /a 1 ] crec count", "error: Procedure 'TSLCountProcedure' doesn't work on object with class TSLRecord"},
        {"'ab' count", "error: Procedure 'TSLCountProcedure' doesn't work on object with class TSLString"},

        {"1 2 3 3 carr", "[S [A 1 2 3 ] ] "},
        {"1 2 3 2 carr", "[S 1 [A 2 3 ] ] "},
        {"0 carr", "[S [A ] ] "},
        // The elements themselves, not copies.
        {"/x [A ] def x 1 carr 0 get 0 1 put x", "[S [A 1 ] ] "},
        {"1 2 carr", "error: TSLCreateArrayProcedure.Execute: count (2) out of bounds (1)"},
        {"-1 carr", "error: TSLCreateArrayProcedure.Execute: count (-1) out of bounds (0)"},
        {"1 4294967297 carr", "error: TSLCreateArrayProcedure.Execute: count (4294967297) out of bounds (1)"},
        {"'a' carr", "error: Invalid class typecast"},

        {"[A 1 2 3 4 ] 1 2 getsubarr", "[S [A 2 3 ] ] "},
        {"[B 1 2 ] 0 2 getsubarr", "[S [A 1 2 ] ] "},
        {"[A 1 2 ] 2 0 getsubarr", "[S [A ] ] "},
        {"/x [A [A 1 ] ] def x 0 1 getsubarr 0 get 0 9 put x", "[S [A [A 9 ] ] ] "},
        {"[A 1 2 ] 1 2 getsubarr", "error: TSLGetSubArrProcedure.Execute: count (2) out of bounds (1)"},
        {"[A 1 2 ] 0 -1 getsubarr", "error: TSLGetSubArrProcedure.Execute: count (-1) out of bounds (2)"},
        {"[A 1 2 ] 3 0 getsubarr", "error: TSLGetSubArrProcedure.Execute: index (3) out of bounds (2)"},
        {"[A 1 2 ] -1 1 getsubarr", "error: TSLGetSubArrProcedure.Execute: index (-1) out of bounds (2)"},
        {"[A 1 2 ] 4294967296 1 getsubarr", "error: TSLGetSubArrProcedure.Execute: index (4294967296) out of bounds (2)"},

        {"[A 1 2 3 ] 1 [A 8 9 ] putsubarr", "[S [A 1 8 9 ] ] "},
        {"[A 1 2 ] 1 [A 8 9 ] putsubarr", "[S [A 1 8 9 ] ] "},
        {"[A 1 ] 1 [A 8 9 ] putsubarr", "[S [A 1 8 9 ] ] "},
        // The target itself stays on the stack.
        {"/a [A ] def a 0 [A 1 ] putsubarr a", "[S [A 1 ] @2 ] "},
        // Its own elements as the source, also while it grows.
        {"/a [A 1 2 ] def a 1 a putsubarr", "[S [A 1 1 2 ] ] "},
        {"/a [A 1 2 ] def a 2 a putsubarr", "[S [A 1 2 1 2 ] ] "},
        {"[A 1 ] 2 [A 8 ] putsubarr", "error: TSLPutSubArrProcedure.Execute: index (2) out of bounds (1)"},
        {"[A 1 ] -1 [A 8 ] putsubarr", "error: TSLPutSubArrProcedure.Execute: index (-1) out of bounds (1)"},
        {"[A ] 0 'x' putsubarr", "error: Invalid class typecast"},
    });
}

// getsubstr clips a count running past the end ('abc' 1 5 gives 'bc') but rejects a negative count
// or an index beyond the length. putsubstr writes in place and rejects text that would run past
// the end. search splits at the first match into before, match, after and #1, or pushes only #0.
// pad and padr fill with the fill string's first character and leave longer text as is; chr keeps
// the low byte, so 321 and -191 both give 65, 'A'.
TEST(CollectionsBuiltins, Strings) {
    ExpectAll({
        {"'abc' length", "[S 3 ] "},
        {"'a@00b' length", "[S 3 ] "},
        {"'' length", "[S 0 ] "},
        {"[A 1 ] length", "error: Invalid class typecast"},

        {"'abcdef' 1 3 getsubstr", "[S 'bcd' ] "},
        {"'abc' 1 5 getsubstr", "[S 'bc' ] "},
        {"'abc' 0 9223372036854775807 getsubstr", "[S 'abc' ] "},
        {"'abc' 3 1 getsubstr", "[S '' ] "},
        {"'abc' 4 1 getsubstr", "error: TSLGetSubStrProcedure.Execute: index (4) out of bounds (3)"},
        {"'abc' -1 1 getsubstr", "error: TSLGetSubStrProcedure.Execute: index (-1) out of bounds (3)"},
        {"'abc' 4294967296 1 getsubstr", "error: TSLGetSubStrProcedure.Execute: index (4294967296) out of bounds (3)"},
        {"'abc' 1 -1 getsubstr", "error: TSLGetSubStrProcedure.Execute: count (-1) out of bounds (2)"},

        {"'abcdef' 2 'XY' putsubstr", "[S 'abXYef' ] "},
        // In place: the named string changes.
        {"/s 'abc' def s 1 'X' putsubstr pop s", "[S 'aXc' ] "},
        {"'abc' 3 '' putsubstr", "[S 'abc' ] "},
        {"/s 'abc' def s 0 s putsubstr", "[S 'abc' ] "},
        {"'abc' 2 'XY' putsubstr", "error: TSLPutSubStrProcedure.Execute: length (2) out of bounds (1)"},
        {"'abc' 4 'X' putsubstr", "error: TSLPutSubStrProcedure.Execute: index (4) out of bounds (3)"},
        {"'abc' -1 'X' putsubstr", "error: TSLPutSubStrProcedure.Execute: index (-1) out of bounds (3)"},
        {"'abc' 0 1 putsubstr", "error: Invalid class typecast"},

        {"'a,b' ',' search", "[S 'a' ',' 'b' #1 ] "},
        {"'ab' ',' search", "[S #0 ] "},
        {"'a,b,c' ',' search", "[S 'a' ',' 'b,c' #1 ] "},
        {"'abXYcd' 'XY' search", "[S 'ab' 'XY' 'cd' #1 ] "},
        {"',' ',' search", "[S '' ',' '' #1 ] "},
        {"'ab' '' search", "[S #0 ] "},
        {"'ab' 1 search", "error: Invalid class typecast"},

        {"'aBz{`@E4' uppercase", "[S 'ABZ{`\xE4' ] "},

        {"'7' 3 '0' pad", "[S '007' ] "},
        {"'7' 3 '0' padr", "[S '700' ] "},
        {"'7' 3 'xy' pad", "[S 'xx7' ] "},
        {"'1234' 3 '0' pad", "[S '1234' ] "},
        {"'7' -5 '0' padr", "[S '7' ] "},
        {"'7' 3 '' pad", "error: TSLPadProcedure.Execute: the fill string is empty"},
        {"'777' 3 '' padr", "error: TSLPadRProcedure.Execute: the fill string is empty"},
        {"'7' 9999999999 '0' pad", "error: TSLPadProcedure.Execute: length (9999999999) out of bounds (67108864)"},
        {"7 3 '0' pad", "error: Invalid class typecast"},

        {"65 chr", "[S 'A' ] "},
        {"321 chr", "[S 'A' ] "},
        {"-191 chr", "[S 'A' ] "},
        {"'a' chr", "error: Invalid class typecast"},

        {"'A' ord", "[S 65 ] "},
        {"'@FF' ord", "[S 255 ] "},
        {"'AB' ord", "error: operand must be of type char (string with length 1)"},
        {"'' ord", "error: operand must be of type char (string with length 1)"},
        {"65 ord", "error: Invalid class typecast"},
        // A script error, not a native failure: the latch stays clear, so a later native
        // failure still reaches its handler.
        {"[B 'AB' ord ] [B /Msg get ] tryexcept [B [A ] 0 get ] [B /Msg get ] tryexcept",
         "[S 'operand must be of type char (string with length 1)' 'TSLArray.ObjectAtIndex: no object to fetch at index 0' ] "},
    });
}

// objtoint turns an object into an int handle and inttoobj turns it back into that same object, so
// the put through the round trip changes a itself. 0 and -65536 are refused as handles.
TEST(CollectionsBuiltins, ObjectHandles) {
    ExpectAll({
        {"/a [A 1 ] def a objtoint inttoobj 0 2 put a", "[S [A 2 ] ] "},
        // The handle keeps an object alive that nothing else holds.
        {"[A 7 ] dup objtoint exch pop inttoobj", "[S [A 7 ] ] "},
        {"0 inttoobj", "error: TSLIntToObjProcedure.Execute: 0 is not an object handle"},
        {"-65536 inttoobj", "error: TSLIntToObjProcedure.Execute: -65536 is not an object handle"},
        {"'x' inttoobj", "error: Invalid class typecast"},
        {"objtoint", "error: TSLStack.ObjectAtIndex: no object to fetch at index 0"},
    });
}

TEST(CollectionsBuiltins, HandleTableIdentityAndRetain) {
    Ref<TSLString> s = New<TSLString>("x");
    // The first hand-out for s; its handle is the reference point for the checks below.
    const int64_t h = ObjectToHandle(*s);
    // Asking again for the same object yields the same handle rather than a new one.
    EXPECT_EQ(ObjectToHandle(*s), h);
    EXPECT_EQ(s->GetRefCount(), 3);  // ours and one per hand-out
    // The handle maps back to the very object, compared by address.
    EXPECT_EQ(ObjectOfHandle(h), s.get());
    // A second string with equal text is still a distinct object.
    Ref<TSLString> other = New<TSLString>("x");
    // It gets its own handle, so handles follow object identity, not content.
    EXPECT_NE(ObjectToHandle(*other), h);
    // A handle that is expected to map to no object gives nullptr from the lookup rather than an
    // exception.
    EXPECT_EQ(ObjectOfHandle(h + 1000000), nullptr);
}

// Operands a script cannot write: built-ins and script-class objects.
class NoMethods final : public TScriptClass {
public:
    // Hands back the class object itself as the instance, so nothing is allocated; the context and
    // the integer argument are ignored.
    void* CreateObject(TContextInterface&, intptr_t) override { return this; }
    // Nothing was allocated in CreateObject, so there is nothing to free.
    void DestroyObject(void*) noexcept override {}
    // Any method call does nothing.
    void ExecuteMethod(void*, int32_t, TContextInterface&) override {}
    // Every method index has an empty name.
    std::string GetMethodName(int32_t) const override { return {}; }
    std::string GetClassName() const override { return "NoMethods"; }
};

// A built-in procedure refuses to be copied, while an object of a script class is not copied at
// all: index and dup push the same object again.
TEST(CollectionsBuiltins, DupOfBuiltinFailsAndOfClassObjectPushesItself) {
    // A separate context whose operand stack the test fills and reads directly while calling
    // built-ins, without script text.
    Ref<TSLContextImplementation> context = CreateContext();
    TSLStack& ops = context->OperandStack();

    // Pushes the system dictionary's add procedure itself as the operand for dup.
    ops.Push(SystemDictionary().GetObjWithName("add"));
    try {
        // dup has to throw here; if it returns, the next line records the failure.
        builtins::DoDup(*context);
        ADD_FAILURE() << "dup of a built-in succeeded";
    } catch (const Exception& e) {
        // The message comes from the add procedure's copy method, which dup relies on.
        EXPECT_EQ(e.Message(), "TSLAddProcedure.CopyObject: method not implemented");
    }
    // The failed dup leaves the original operand in place and pushes nothing.
    EXPECT_EQ(ops.GetCount(), 1);
    // Cleared so the second part starts from an empty stack.
    ops.Clear();

    // Lives on the test's stack until the test ends; obj is bound to it by Init.
    NoMethods script_class;
    Ref<TSLClass> obj = New<TSLClass>();
    // Binds obj to script_class with argument 0 and the context's interface.
    obj->Init(&script_class, 0, context->Interface());
    // obj goes under the index argument, so index 0 below refers to it.
    ops.Push(obj.get());
    // The index argument: once it is popped, obj is on top again.
    ops.Push(New<TSLLongint>(0).get());
    // index copies arrays deeply, yet for a script-class object the check below expects the very
    // same object back.
    builtins::DoIndex(*context);
    // dup likewise pushes obj itself, making three entries.
    builtins::DoDup(*context);
    // The original plus one entry each from index and dup; ASSERT stops the test before missing
    // entries could be read.
    ASSERT_EQ(ops.GetCount(), 3);
    // Every entry must be obj itself, compared by address, so neither built-in made a copy.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ops.GetObjAtIndex(i), obj.get()) << i;
    // Empties the stack so it no longer holds obj.
    ops.Clear();
    // Releases the object manager's pool at the end of the test.
    TRefObjManager::Instance().ReleasePool();
}

}  // namespace
