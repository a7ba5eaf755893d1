// Script object classes: values, copy, equality, collections and their messages.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/objects/record.h"
#include "script/interp/procedure_objects.h"
#include "script/interp/context_impl.h"
#include "script/notation/encoder.h"
#include "script/objects/typed_access.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

// This does the same pool drain as NotationTest, so objects kept alive by the pool are not counted
// as leaks between tests.
class ObjectsTest : public ::testing::Test {
protected:
    void TearDown() override { TRefObjManager::Instance().ReleasePool(); }
};

using tarvik::testing::MessageOf;

// This builds a plain array of TSLLongint elements in the given order.
Ref<TSLArray> ArrayOf(std::initializer_list<int64_t> values) {
    Ref<TSLArray> a = New<TSLArray>();
    for (int64_t v : values) a->Add(New<TSLLongint>(v).get());
    return a;
}

TEST_F(ObjectsTest, NumberConversions) {
    TSLLongint i;
    // True converts to -1 for an integer, not 1.
    i.SetBoolean(true);
    EXPECT_EQ(i.Value(), -1);
    i.SetDouble(2.5);
    EXPECT_EQ(i.Value(), 2);  // ties to even
    // Rounding is half to even: 2.5 becomes 2, and -3.5 becomes -4.
    i.SetDouble(-3.5);
    EXPECT_EQ(i.Value(), -4);
    // A "$" prefix reads the rest as hexadecimal.
    i.SetString("$1F");
    EXPECT_EQ(i.Value(), 31);
    // The most negative 64-bit value survives a text round trip.
    i.SetString("-9223372036854775808");
    EXPECT_EQ(i.GetString(), "-9223372036854775808");
    // A hex literal too large for signed 64-bit is rejected rather than wrapped.
    EXPECT_EQ(MessageOf([&] { i.SetString("$FFFFFFFFFFFFFFFF"); }), "'$FFFFFFFFFFFFFFFF' is not a valid integer value");
    EXPECT_EQ(MessageOf([&] { i.SetString("12a"); }), "'12a' is not a valid integer value");
    // The failure message formats the double in the general format checked below, so 1e300 appears
    // as '1E300'.
    EXPECT_EQ(MessageOf([&] { i.SetDouble(1e300); }), "'1E300' is not a valid integer value");

    TSLDouble d;
    // For a double, true converts to 1.0, unlike the -1 of the integer case.
    d.SetBoolean(true);
    EXPECT_EQ(d.Value(), 1.0);
    d.SetValue(-3.99);
    // GetInt64 truncates toward zero (-3.99 gives -3), unlike SetDouble above, which rounds.
    EXPECT_EQ(d.GetInt64(), -3);
    EXPECT_EQ(MessageOf([&] { d.SetString("1e400"); }), "'1e400' is not a valid floating point value");
    d.SetValue(std::numeric_limits<double>::quiet_NaN());
    // NaN cannot convert to an integer; the message spells it 'NAN'.
    EXPECT_EQ(MessageOf([&] { d.GetInt64(); }), "'NAN' is not a valid integer value");
}

TEST_F(ObjectsTest, RealGeneralFormat) {
    // The general format shows up to 15 significant digits (1/3 gives 15 threes). Values stay
    // plain up to 1e14 and switch to an exponent from 1e15. Small values stay plain at 1e-5 but
    // use an exponent at 1.5e-7.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},       {2.5, "2.5"},         {-2.5, "-2.5"},          {1e20, "1E20"},
        {1.5e-7, "1.5E-7"}, {1e-5, "0.00001"}, {1e14, "100000000000000"}, {1e15, "1E15"},
        {1.0 / 3.0, "0.333333333333333"}, {123456.789, "123456.789"},
    };
    // The value is streamed after the check so that a failing case can be identified.
    for (auto [value, text] : cases) EXPECT_EQ(TSLDouble(value).GetString(), text) << value;
}

// The result depends on which operand receives the call: the longint 3 accepts the double 3.7, but
// the double rejects the longint.
TEST_F(ObjectsTest, MixedNumberEqualityIsAsymmetric) {
    TSLLongint three(3);
    TSLDouble real(3.7);
    EXPECT_TRUE(three.IsEqual(&real));
    EXPECT_FALSE(real.IsEqual(&three));
    TSLString s("3");
    // A string holding the same digits is never equal to a number.
    EXPECT_FALSE(three.IsEqual(&s));
    // Comparing with null gives false instead of failing.
    EXPECT_FALSE(three.IsEqual(nullptr));
}

TEST_F(ObjectsTest, LeafEqualityAndCopy) {
    // The second constructor argument is the executable flag.
    TSLIdent a("Name", true), b("Name", false), c("NAME", true);
    EXPECT_TRUE(a.IsEqual(&b));  // the flag is not compared
    EXPECT_FALSE(a.IsEqual(&c));  // names are case-sensitive
    Ref<TSLObject> copy = a.CopyObject();
    // The copy keeps the flag, even though equality ignores it.
    EXPECT_TRUE(copy->GetExecutable());
    EXPECT_EQ(static_cast<TSLIdent*>(copy.get())->Name(), "Name");
    // Strings carry an explicit length of 3, so the bytes after the embedded zero are compared
    // too.
    TSLString s1(std::string("a\0b", 3)), s2(std::string("a\0c", 3));
    EXPECT_FALSE(s1.IsEqual(&s2));
}

TEST_F(ObjectsTest, AssignRequiresSameClass) {
    TSLLongint i(1);
    TSLDouble d(2.0);
    // Assignment needs the exact same class; converting between numbers is not done here.
    EXPECT_EQ(MessageOf([&] { i.AssignObject(&d); }), "Invalid class typecast");
    TSLString s("x");
    // Assigning an object to itself leaves its value intact.
    s.AssignObject(&s);
    EXPECT_EQ(s.Text(), "x");
}

TEST_F(ObjectsTest, DefaultOperationsAreNotImplemented) {
    // The base internal procedure is executable from the start, but every other operation fails
    // with a "Class.Method: method not implemented" message.
    Ref<TSLInternalProcedure> p = New<TSLInternalProcedure>();
    EXPECT_TRUE(p->GetExecutable());
    EXPECT_EQ(MessageOf([&] { p->CopyObject(); }), "TSLInternalProcedure.CopyObject: method not implemented");
    EXPECT_EQ(MessageOf([&] { p->SetExecutable(false); }), "TSLInternalProcedure.SetExecutable: method not implemented");
    EXPECT_EQ(MessageOf([&] { p->IsEqual(p.get()); }), "TSLInternalProcedure.IsEqual: method not implemented");
    TElmDbgInfo elm;
    TDbgInfo base;
    // The debug-info base class fails the same way for its accessors.
    EXPECT_EQ(MessageOf([&] { base.GetTokLine(); }), "TDbgInfo.GetTokLine: method not implemented");
}

TEST_F(ObjectsTest, ArrayIndexRulesAndMessages) {
    Ref<TSLArray> a = ArrayOf({1, 2});
    // Setting at index == count (2 of 2) appends, which brings the count to 3.
    a->SetObjAtIndex(2, New<TSLLongint>(3).get());
    EXPECT_EQ(a->GetCount(), 3);
    // Reading at index == count fails, and with different wording from the write failures below.
    EXPECT_EQ(MessageOf([&] { a->GetObjAtIndex(3); }), "TSLArray.ObjectAtIndex: no object to fetch at index 3");
    EXPECT_EQ(MessageOf([&] { a->SetObjAtIndex(5, nullptr); }), "TSLArray.SetObjAtIndex: index (5) out of bounds (3)");
    EXPECT_EQ(MessageOf([&] { a->InsObjAtIndex(4, nullptr); }), "TSLArray.InsObjAtIndex: index (4) out of bounds (3)");
    EXPECT_EQ(MessageOf([&] { a->DelObjAtIndex(-1); }), "TSLArray.DelObjAtIndex: index (-1) out of bounds (3)");
    // This inserts at the front to give [0,1,2,3], and then deleting index 3 leaves [0,1,2].
    a->InsObjAtIndex(0, New<TSLLongint>(0).get());
    a->DelObjAtIndex(3);
    EXPECT_TRUE(a->IsEqual(ArrayOf({0, 1, 2}).get()));
    // Growing pads with null elements; shrinking drops elements from the tail.
    a->SetCount(5);
    EXPECT_EQ(a->GetObjAtIndex(4), nullptr);
    a->SetCount(1);
    EXPECT_TRUE(a->IsEqual(ArrayOf({0}).get()));
    // IndexOfObject matches by identity. The array itself is not one of its own elements, so it
    // gives -1.
    EXPECT_EQ(a->IndexOfObject(a->GetObjAtIndex(0)), 0);
    EXPECT_EQ(a->IndexOfObject(a.get()), -1);
}

TEST_F(ObjectsTest, StackIsAddressedFromTheTop) {
    Ref<TSLStack> s = New<TSLStack>();
    // After three pushes the top (index 0) is 3, and the order from the top is 3,2,1.
    for (int v : {1, 2, 3}) s->Push(New<TSLLongint>(v).get());
    EXPECT_EQ(static_cast<TSLLongint*>(s->GetObjAtIndex(0))->Value(), 3);
    s->SetObjAtIndex(3, New<TSLLongint>(0).get());  // count: inserts at the bottom
    EXPECT_EQ(static_cast<TSLLongint*>(s->GetObjAtIndex(3))->Value(), 0);
    // Inserting at index 1 counts from the top: the stack goes from 3,2,1,0 to 3,9,2,1,0.
    s->InsObjAtIndex(1, New<TSLLongint>(9).get());
    EXPECT_EQ(static_cast<TSLLongint*>(s->GetObjAtIndex(1))->Value(), 9);
    // IndexOfObject also counts from the top.
    EXPECT_EQ(s->IndexOfObject(s->GetObjAtIndex(2)), 2);
    // Removing the top (3) leaves 9 on top.
    s->DelObjAtIndex(0);
    EXPECT_EQ(static_cast<TSLLongint*>(s->Top())->Value(), 9);
    Ref<TSLObject> copy = s->CopyObject();
    // Copying a stack keeps its class, unlike the procedure case below.
    EXPECT_STREQ(copy->ClassName(), "TSLStack");
    EXPECT_TRUE(copy->IsEqual(s.get()));
}

TEST_F(ObjectsTest, CopyOfBlockIsPlainArray) {
    Ref<TSLProcedure> p = New<TSLProcedure>();
    p->SetExecutable(true);
    p->Add(New<TSLArray>().get());
    p->Add(New<TSLIdent>("add", true).get());
    p->Add(New<TSLArray>().get());
    // A procedure copies to a plain, non-executable TSLArray with all three elements.
    Ref<TSLObject> copy = p->CopyObject();
    EXPECT_STREQ(copy->ClassName(), "TSLArray");
    EXPECT_FALSE(copy->GetExecutable());
    EXPECT_EQ(static_cast<TSLArray*>(copy.get())->GetCount(), 3);
    // The copy is deep: its elements are new objects, not the procedure's own ones.
    EXPECT_NE(static_cast<TSLArray*>(copy.get())->GetObjAtIndex(0), p->GetObjAtIndex(0));
    // An array is not equal to a block (the receiver's class must match), a block to an array is.
    EXPECT_FALSE(copy->IsEqual(p.get()) && p->IsEqual(copy.get()));
    // In the code, the array receiver accepts the procedure, while the procedure receiver rejects
    // the plain array.
    EXPECT_TRUE(copy->IsEqual(p.get()));
    EXPECT_FALSE(p->IsEqual(copy.get()));
}

TEST_F(ObjectsTest, DictionaryNamesIgnoreCaseButEqualityDoesNot) {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    d->AddObject("Name", New<TSLLongint>(1).get());
    // Lookup ignores case.
    EXPECT_TRUE(d->HasName("NAME"));
    EXPECT_TRUE(d->HasName("name"));
    // Adding a name that differs only in case counts as a duplicate.
    EXPECT_EQ(MessageOf([&] { d->AddObject("NAME", nullptr); }), "TSLDictionary.AddObject: object with name 'NAME' already exists");
    // Setting null under an existing name is refused with the duplicate message.
    EXPECT_EQ(MessageOf([&] { d->SetObjWithName("name", nullptr); }),
              "TSLDictionary.SetObjWithName: object with name 'name' already exists");
    EXPECT_EQ(MessageOf([&] { d->GetObjWithName("x"); }), "TSLDictionary error: no object named x");
    // RemoveObject and RemoveObjectChecked word their "not found" failures differently.
    EXPECT_EQ(MessageOf([&] { d->RemoveObject("x"); }), "TSLDictionary.RemoveObject: no object found with name 'x'");
    EXPECT_EQ(MessageOf([&] { d->RemoveObjectChecked("x"); }), "TSLDictionary.RemoveObject: object with name 'x' not found");
    // Index reads check both ends, and count itself is out of bounds.
    EXPECT_EQ(MessageOf([&] { d->GetObjAtIndex(-1); }), "TSLDictionary.GetObjAtIndex: index (-1) out of bounds (1)");
    EXPECT_EQ(MessageOf([&] { d->GetObjAtIndex(1); }), "TSLDictionary.GetObjAtIndex: index (1) out of bounds (1)");
    EXPECT_EQ(MessageOf([&] { d->GetNameAtIndex(1); }), "TSLDictionary.GetNameAtIndex: index (1) out of bounds (1)");
    // Every index-based change is refused on a named collection, including SetCount(0).
    for (auto [op, msg] : std::vector<std::pair<std::function<void()>, std::string>>{
             {[&] { d->SetCount(0); }, "TSLDictionary.SetCount: not allowed in named collection"},
             {[&] { d->SetObjAtIndex(0, nullptr); }, "TSLDictionary.SetObjAtIndex: not allowed in named collection"},
             {[&] { d->InsObjAtIndex(0, nullptr); }, "TSLDictionary.InsObjAtIndex: not allowed in named collection"},
             {[&] { d->DelObjAtIndex(0); }, "TSLDictionary.DelObjAtIndex: not allowed in named collection"}})
        EXPECT_EQ(MessageOf(op), msg);

    Ref<TSLDictionary> other = New<TSLDictionary>();
    other->AddObject("NAME", New<TSLLongint>(1).get());
    // Equality compares names case-sensitively, so "Name" and "NAME" differ.
    EXPECT_FALSE(d->IsEqual(other.get()));
    Ref<TSLObject> copy = d->CopyObject();
    // A fresh copy is equal to its source.
    EXPECT_TRUE(copy->IsEqual(d.get()));

    // Replacing moves the name to the end, and order matters for equality.
    d->AddObject("Second", New<TSLLongint>(2).get());
    // Replace takes the spelling it is given: "Name" becomes "name" at the end, after "Second".
    d->Replace("name", New<TSLLongint>(5).get());
    EXPECT_EQ(d->GetNameAtIndex(1), "name");
    EXPECT_FALSE(d->IsEqual(copy.get()));
}

// Names, values and order stay together through removals, additions that reuse a removed name's
// place, redefinitions and clearing; small and indexed dictionaries alike.
TEST_F(ObjectsTest, DictionaryKeepsNamesWithTheirValuesThroughChanges) {
    // With size 3 the final order is k2, new, K0; with size 20 it is k2..k19, new, K0.
    for (int size : {3, 20}) {
        Ref<TSLDictionary> d = New<TSLDictionary>();
        std::vector<std::string> expected;
        for (int i = 0; i < size; ++i) {
            d->AddObject("k" + std::to_string(i), New<TSLLongint>(i).get());
            expected.push_back("k" + std::to_string(i));
        }
        d->RemoveObject("k1");
        expected.erase(expected.begin() + 1);
        d->AddObject("new", New<TSLLongint>(100).get());  // may take k1's place among the names
        expected.push_back("new");
        // "K0" finds k0 through the case-insensitive lookup; the entry keeps its new value 7 and
        // the new spelling.
        d->Replace("K0", New<TSLLongint>(7).get());  // moves to the end with its new spelling
        expected.erase(expected.begin());
        expected.push_back("K0");
        ASSERT_EQ(d->GetCount(), static_cast<int32_t>(expected.size()));
        for (int32_t i = 0; i < d->GetCount(); ++i) EXPECT_EQ(d->GetNameAtIndex(i), expected[static_cast<size_t>(i)]);
        EXPECT_EQ(GetInt(*d, "new"), 100);
        EXPECT_EQ(GetInt(*d, "k0"), 7);
        EXPECT_FALSE(d->HasName("k1"));
        EXPECT_EQ(GetInt(*d, "k2"), 2);
        // Clear drops the names as well as the values, so the next addition starts again at index
        // 0.
        d->Clear();
        EXPECT_EQ(d->GetCount(), 0);
        EXPECT_FALSE(d->HasName("new"));
        d->AddObject("again", New<TSLLongint>(1).get());
        EXPECT_EQ(d->GetNameAtIndex(0), "again");
    }
}

// Redefinitions, additions, removals, lookups by name and reads by position in a random mix,
// checked against a plain list with the move-to-the-end rule; small and indexed dictionaries.
TEST_F(ObjectsTest, DictionaryMatchesAnOrderedListThroughMixedChanges) {
    for (int names : {4, 30}) {
        // Seeding with the name count makes each run reproducible.
        std::mt19937 random(static_cast<unsigned>(names));
        Ref<TSLDictionary> d = New<TSLDictionary>();
        std::vector<std::pair<std::string, int64_t>> model;
        auto find = [&](const std::string& name) {
            return std::find_if(model.begin(), model.end(), [&](const auto& p) { return p.first == name; });
        };
        // There are 3000 steps over names n0..n(names-1). Two in five redefine, one in five
        // removes, one in five looks up, and one in five reads by position.
        for (int step = 0; step < 3000; ++step) {
            const std::string name = "n" + std::to_string(random() % static_cast<unsigned>(names));
            const int64_t value = step;
            switch (random() % 5) {
                case 0:
                case 1:  // def: a new name goes to the end, a known one moves there
                    d->Replace(name, New<TSLLongint>(value).get());
                    // The model mirrors the dictionary rule: a known name leaves its place and
                    // goes to the end.
                    if (auto it = find(name); it != model.end()) model.erase(it);
                    model.emplace_back(name, value);
                    break;
                case 2:
                    // The dictionary is only asked to remove a name the model holds, because
                    // RemoveObject fails on unknown names.
                    if (auto it = find(name); it != model.end()) {
                        d->RemoveObject(name);
                        model.erase(it);
                    }
                    break;
                case 3: {
                    auto it = find(name);
                    // Find returns null for an absent name instead of failing, so presence can be
                    // compared directly.
                    ASSERT_EQ(d->Find(name) != nullptr, it != model.end()) << name;
                    if (it != model.end()) {
                        EXPECT_EQ(GetInt(*d, name), it->second);
                        // The position reported for a name must match its place in the model's
                        // order.
                        EXPECT_EQ(d->IndexOfName(name), it - model.begin());
                    }
                    break;
                }
                default:
                    ASSERT_EQ(d->GetCount(), static_cast<int32_t>(model.size()));
                    if (!model.empty()) {
                        const size_t i = random() % model.size();
                        EXPECT_EQ(d->GetNameAtIndex(static_cast<int32_t>(i)), model[i].first);
                        // Positional reads must give both the name and the value at the same
                        // index.
                        EXPECT_EQ(Cast<TSLLongint>(d->GetObjAtIndex(static_cast<int32_t>(i)))->Value(), model[i].second);
                    }
            }
        }
        // Encoding writes the pairs in their order.
        std::string expected = "[D ";
        // Each pair is written as "/name value " inside "[D " and "] ". For example, a model of
        // {n1:5} gives "[D /n1 5 ] ".
        for (const auto& [name, value] : model) expected += "/" + name + " " + std::to_string(value) + " ";
        expected += "] ";
        EXPECT_EQ(EncodeToString(d.get()), expected);
    }
}

}  // namespace

namespace tarvik::script {
struct TSLDictionaryTestAccess {
    // This sets next_order_ so that only `left` order numbers remain before UINT32_MAX.
    static void UseUpOrderNumbers(TSLDictionary& d, uint32_t left) { d.next_order_ = UINT32_MAX - left; }
};
}  // namespace tarvik::script

namespace {

// When the order numbers run out, the pairs are numbered afresh in their order, and the
// redefinition that found them so still lands on its own pair.
TEST_F(ObjectsTest, DictionaryOrderSurvivesRunningOutOfOrderNumbers) {
    for (int names : {3, 12}) {
        Ref<TSLDictionary> d = New<TSLDictionary>();
        std::vector<std::string> order;
        for (int i = 0; i < names; ++i) {
            order.push_back("k" + std::to_string(i));
            d->AddObject(order.back(), New<TSLLongint>(i).get());
        }
        // Out of order first (the numbers count only then), then at the end of the numbers.
        d->Replace(order[2], New<TSLLongint>(99).get());
        order.push_back(order[2]);
        order.erase(order.begin() + 2);
        // With two numbers left, the six redefinitions below exhaust them, so renumbering has to
        // happen in the middle of a Replace.
        TSLDictionaryTestAccess::UseUpOrderNumbers(*d, 2);
        for (int round = 0; round < 6; ++round) {
            // This alternates between the first and second names in the current order. With three
            // names, the order goes from k0,k1,k2 to k1,k2,k0, and then to k1,k0,k2.
            const std::string name = order[static_cast<size_t>(round % 2)];
            d->Replace(name, New<TSLLongint>(100 + round).get());
            order.erase(std::find(order.begin(), order.end(), name));
            order.push_back(name);
            // The value must land on the redefined name even when renumbering happened during that
            // call.
            EXPECT_EQ(GetInt(*d, name), 100 + round);
        }
        // After renumbering, the order by index must still match the move-to-the-end model.
        for (int32_t i = 0; i < d->GetCount(); ++i) EXPECT_EQ(d->GetNameAtIndex(i), order[static_cast<size_t>(i)]);
    }
}

TEST_F(ObjectsTest, ReplaceKeepsValueReachableOnlyThroughTheOldOne) {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    Ref<TSLArray> holder = New<TSLArray>();
    holder->Add(New<TSLString>("inner").get());
    d->AddObject("x", holder.get());
    TSLObject* inner = holder->GetObjAtIndex(0);
    // After this the dictionary entry is the only owner of the array, and the array is the only
    // owner of inner.
    holder = nullptr;
    // Replace has to keep inner alive while it drops the old array that owns it; otherwise the
    // stored value would already be freed.
    d->Replace("x", inner);
    EXPECT_EQ(GetStr(*d, "x"), "inner");
}

TEST_F(ObjectsTest, RecordsFollowTheirType) {
    Ref<TSLDictionary> type = New<TSLDictionary>();
    type->SetName("Point");
    type->AddObject("X", New<TSLLongint>(1).get());
    type->AddObject("Y", nullptr);
    // A record takes its name and its field list from the type.
    Ref<TSLRecord> r = New<TSLRecord>(type.get());
    EXPECT_EQ(r->GetName(), "Point");
    EXPECT_EQ(r->GetCount(), 2);
    // Each field starts as a copy of the type's default, not the same object.
    EXPECT_NE(r->GetObjWithName("x"), type->GetObjWithName("X"));  // a copy of the default
    SetInt(*r, "x", 7);
    EXPECT_EQ(GetInt(*r, "X"), 7);
    // Writing a record field leaves the type's default unchanged.
    EXPECT_EQ(GetInt(*type, "X"), 1);
    // Removing a field keeps its name but clears its value to null.
    r->RemoveObject("X");
    EXPECT_TRUE(r->HasName("X"));
    EXPECT_EQ(r->GetObjWithName("X"), nullptr);
    r->Clear();
    // Clear restores the type's defaults instead of emptying the record.
    EXPECT_EQ(GetInt(*r, "X"), 1);
    EXPECT_EQ(MessageOf([&] { r->GetObjWithName("Z"); }), "TSLRecord.GetObjWithName: object with name 'Z' not found");
    // Reading, setting and removing an unknown name all report the same GetObjWithName message.
    EXPECT_EQ(MessageOf([&] { r->SetObjWithName("Z", nullptr); }), "TSLRecord.GetObjWithName: object with name 'Z' not found");
    EXPECT_EQ(MessageOf([&] { r->RemoveObject("Z"); }), "TSLRecord.GetObjWithName: object with name 'Z' not found");
    EXPECT_EQ(MessageOf([&] { r->GetNameAtIndex(2); }), "TSLRecord.GetNameAtIndex: index (2) out of bounds (2)");
    Ref<TSLObject> copy = r->CopyObject();
    EXPECT_TRUE(copy->IsEqual(r.get()));
    // The copy shares the type object instead of copying it.
    EXPECT_EQ(static_cast<TSLRecord*>(copy.get())->Type(), type.get());
}

TEST_F(ObjectsTest, TypedHelpers) {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    SetStr(*d, "S", "a");
    TSLObject* first = d->GetObjWithName("S");
    // A name already holding a string is changed in place; the case-insensitive lookup finds "S"
    // from "s".
    SetStr(*d, "s", "b");
    EXPECT_EQ(d->GetObjWithName("S"), first);  // changed in place
    EXPECT_EQ(GetStr(*d, "S"), "b");
    SetReal(*d, "R", 1.5);
    SetBool(*d, "B", true);
    EXPECT_EQ(GetReal(*d, "R"), 1.5);
    EXPECT_TRUE(GetBool(*d, "B"));
    // Typed reads check the class and fail on a mismatch.
    EXPECT_EQ(MessageOf([&] { GetInt(*d, "S"); }), "Invalid class typecast");
    // A name held by another class: the new element cannot be stored and is freed.
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    EXPECT_EQ(MessageOf([&] { SetInt(*d, "S", 1); }), "TSLDictionary.SetObjWithName: object with name 'S' already exists");
    // The live count is unchanged, which shows that the longint built for the failed store was
    // released.
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live);

    Ref<TSLArray> a = ArrayOf({5});
    // On an array, a typed set replaces the element at index 0 even when its class differs.
    SetStr(*a, 0, "x");
    // Setting at index == count appends.
    SetStr(*a, 1, "y");
    EXPECT_EQ(GetStr(*a, 1), "y");
    EXPECT_EQ(MessageOf([&] { GetInt(*a, 0); }), "Invalid class typecast");
}

TEST_F(ObjectsTest, ForEachWalksDepthFirstAndStops) {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    d->AddObject("a", ArrayOf({1, 2}).get());
    d->AddObject("b", New<TSLLongint>(3).get());
    std::vector<std::string> seen;
    // stop is requested only when three entries have been recorded and the level is negative. The
    // levels here are 0 to 2, so the full walk of five entries completes.
    auto record = [](const TForEachInfo& info, void* user, bool& stop) {
        auto* out = static_cast<std::vector<std::string>*>(user);
        out->push_back(std::to_string(info.level) + ":" + info.name + ":" + std::to_string(info.index));
        stop = out->size() == 3 && info.level < 0;
    };
    d->ForEachWithSelf(0, record, &seen);
    // The walk visits the dictionary itself at level 0 with index -1, then each pair at level 1
    // with its name, then array elements at level 2 with an empty name, before moving to the next
    // pair.
    EXPECT_EQ(seen, (std::vector<std::string>{"0::-1", "1:a:0", "2::0", "2::1", "1:b:1"}));
    seen.clear();
    // ForEach skips the receiver itself, and setting stop halts the walk after the second
    // callback.
    d->ForEach(0, [](const TForEachInfo&, void* user, bool& stop) {
        auto* out = static_cast<std::vector<std::string>*>(user);
        out->push_back("x");
        stop = out->size() == 2;
    }, &seen);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ObjectsTest, CyclesAndDepthFailWithMessages) {
    Ref<TSLArray> a = New<TSLArray>();
    // The array now contains itself, which every recursive operation below has to detect.
    a->Add(a.get());
    EXPECT_EQ(MessageOf([&] { a->CopyObject(); }), "TSLArray.CopyObject: object contains itself");
    EXPECT_EQ(MessageOf([&] { a->ForEach(0, [](const TForEachInfo&, void*, bool&) {}, nullptr); }),
              "TSLArray.ForEach: object contains itself");
    Ref<TSLArray> b = New<TSLArray>();
    b->Add(b.get());
    EXPECT_EQ(MessageOf([&] { a->IsEqual(b.get()); }), "TSLArray.IsEqual: object contains itself");
    Ref<TSLArray> target = New<TSLArray>();
    // Assignment goes through copying, so it fails with the CopyObject message and leaves the
    // target empty instead of half-filled.
    EXPECT_EQ(MessageOf([&] { target->AssignObject(a.get()); }), "TSLArray.CopyObject: object contains itself");
    EXPECT_EQ(target->GetCount(), 0);
    a->Clear();  // break the cycles so the arrays can go
    b->Clear();

    Ref<TSLArray> deep = New<TSLArray>();
    TSLArray* cur = deep.get();
    // The chain is kMaxNesting + 5 levels deep, so copying passes the nesting limit before
    // reaching the end.
    for (int i = 0; i < kMaxNesting + 5; ++i) {
        Ref<TSLArray> next = New<TSLArray>();
        cur->Add(next.get());
        cur = next.get();
    }
    EXPECT_EQ(MessageOf([&] { deep->CopyObject(); }), "TSLArray.CopyObject: nesting too deep");
}

TEST_F(ObjectsTest, SelfAssignmentChangesNothing) {
    Ref<TSLArray> a = ArrayOf({1, 2});
    // Self-assignment of collections must not clear the source before copying from it.
    a->AssignObject(a.get());
    EXPECT_TRUE(a->IsEqual(ArrayOf({1, 2}).get()));
    Ref<TSLDictionary> d = New<TSLDictionary>();
    d->AddObject("k", New<TSLLongint>(1).get());
    d->AssignObject(d.get());
    EXPECT_EQ(GetInt(*d, "k"), 1);
    // Assigning a collection from an element of itself keeps the element alive.
    Ref<TSLArray> outer = New<TSLArray>();
    outer->Add(ArrayOf({4}).get());
    // outer holds [[4]] and is assigned from its own element [4], so outer ends up as [4].
    outer->AssignObject(outer->GetObjAtIndex(0));
    EXPECT_TRUE(outer->IsEqual(ArrayOf({4}).get()));
}

// Polymorphic dispatch, over a real context's operand stack.
std::string g_dispatched;

// The class registers one handler for each of three classes. Each call stores a tag in
// g_dispatched so the test can see which handler ran.
class TSLTestPolyProcedure : public TSLPolymorphProcedure {
    TSL_CLASS(TSLTestPolyProcedure, TSLPolymorphProcedure)
protected:
    void RegisterProcedures() override {
        RegisterProcedure(TSLLongint::kClass, 1, [](TSLContextImplementation&) { g_dispatched = "int"; });
        RegisterProcedure(TSLArray::kClass, 1, [](TSLContextImplementation&) { g_dispatched = "arr"; });
        RegisterProcedure(TSLDictionary::kClass, 1, [](TSLContextImplementation&) { g_dispatched = "dict"; });
    }
};

// The class overrides nothing, so the registration hook fails when it is constructed.
class TSLUnregisteredProcedure : public TSLPolymorphProcedure {
    TSL_CLASS(TSLUnregisteredProcedure, TSLPolymorphProcedure)
};

// The class makes eight registrations, one more than the seven-entry table holds, so construction
// fails.
class TSLOverfullProcedure : public TSLPolymorphProcedure {
    TSL_CLASS(TSLOverfullProcedure, TSLPolymorphProcedure)
protected:
    void RegisterProcedures() override {
        for (int i = 0; i < 8; ++i) RegisterProcedure(TSLLongint::kClass, 0, nullptr);
    }
};

TEST_F(ObjectsTest, PolymorphicDispatchMatchesDescendantsInOrder) {
    Ref<TSLTestPolyProcedure> proc = New<TSLTestPolyProcedure>();
    Ref<TSLContextImplementation> ctx = New<TSLContextImplementation>();
    TSLStack& stack = ctx->OperandStack();
    // A block and a stack both reach the TSLArray handler, so registered classes also match their
    // descendants.
    const std::pair<Ref<TSLObject>, const char*> cases[] = {
        {New<TSLLongint>(1), "int"}, {New<TSLBlock>(), "arr"}, {New<TSLStack>(), "arr"}, {New<TSLDictionary>(), "dict"}};
    for (const auto& [operand, expected] : cases) {
        stack.Clear();
        stack.Push(operand.get());
        // A longint 0 is pushed above the operand. If the top were inspected, every case would
        // reach the longint handler, so the handlers are matched on the entry below the top.
        stack.Push(New<TSLLongint>(0).get());
        proc->Execute(*ctx);
        EXPECT_EQ(g_dispatched, expected);
    }
    stack.Clear();
    stack.Push(New<TSLString>("s").get());
    stack.Push(New<TSLLongint>(0).get());
    // A class with no handler fails, and the message names both the procedure and the operand
    // class.
    EXPECT_EQ(MessageOf([&] { proc->Execute(*ctx); }), "Procedure 'TSLTestPolyProcedure' doesn't work on object with class TSLString");
    // The failure comes from construction itself, not from execution.
    EXPECT_EQ(MessageOf([&] { New<TSLUnregisteredProcedure>(); }), "TSLUnregisteredProcedure.RegisterProcedures not overwritten");
    EXPECT_EQ(MessageOf([&] { New<TSLOverfullProcedure>(); }), "Procedure array has only 7 entries");
}

}  // namespace

namespace {

TEST_F(ObjectsTest, RecordAssignmentTakesTypeAndValues) {
    Ref<TSLDictionary> type = New<TSLDictionary>();
    type->SetName("P");
    type->AddObject("a", New<TSLLongint>(1).get());
    Ref<TSLRecord> source = New<TSLRecord>(type.get());
    SetInt(*source, "a", 5);
    Ref<TSLRecord> target = New<TSLRecord>(type.get());
    // Record assignment copies the values deeply: the target's field is a different object with
    // the same value.
    target->AssignObject(source.get());
    EXPECT_EQ(GetInt(*target, "a"), 5);
    EXPECT_NE(target->GetObjWithName("a"), source->GetObjWithName("a"));
    // A type dictionary cannot be assigned to a record, because the classes differ.
    EXPECT_EQ(MessageOf([&] { target->AssignObject(type.get()); }), "Invalid class typecast");
}

// A script class with two methods, for the class object's life cycle.
class TwoMethodClass : public TScriptClass {
public:
    // The handle is the address of created. DestroyObject later checks that it receives this same
    // handle.
    void* CreateObject(TContextInterface&, intptr_t) override { return &created; }
    // This records whether destruction was given the handle that CreateObject returned.
    void DestroyObject(void* handle) noexcept override { destroyed = handle == &created; }
    void ExecuteMethod(void*, int32_t, TContextInterface&) override {}
    // Indexes 0 and 1 are the two methods; any other index gives an empty name.
    std::string GetMethodName(int32_t index) const override { return index == 0 ? "Open" : index == 1 ? "Close" : ""; }
    std::string GetClassName() const override { return "TwoMethods"; }
    int created = 0;
    bool destroyed = false;
};

TEST_F(ObjectsTest, ClassObjectOwnsItsMethodsAndOutlivesNoneOfThem) {
    TwoMethodClass script_class;
    Ref<TSLContextImplementation> context = New<TSLContextImplementation>();
    Ref<TSLScrObjMethod> kept;
    {
        Ref<TSLClass> object = New<TSLClass>();
        // Init makes one named method element for each method, so a class with two methods yields
        // a count of 2.
        object->Init(&script_class, 0, context->Interface());
        ASSERT_EQ(object->GetCount(), 2);
        EXPECT_EQ(object->GetNameAtIndex(1), "Close");
        // Copying a class object returns the object itself, not a new one.
        EXPECT_EQ(object->CopyObject().get(), object.get());
        // The method element is looked up with different case and kept past the class object's
        // scope.
        kept = Ref<TSLScrObjMethod>(Cast<TSLScrObjMethod>(object->GetObjWithName("close")));
        EXPECT_EQ(kept->Owner(), object.get());
        EXPECT_EQ(kept->Index(), 1);
    }
    // Releasing the class object destroys the script object through its handle.
    EXPECT_TRUE(script_class.destroyed);
    // The surviving method element is detached; its owner becomes null instead of pointing at the
    // freed class object.
    EXPECT_EQ(kept->Owner(), nullptr);
}

}  // namespace
