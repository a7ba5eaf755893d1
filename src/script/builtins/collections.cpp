// Built-ins on composites: get, put, puts, del, ins, count, carr, getsubarr, putsubarr.
#include <climits>
#include <vector>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/builtins/range_checks.h"
#include "script/objects/record.h"

namespace tarvik::script::builtins {
namespace {

// The collections' own index messages, for operands they cannot even be handed.
constexpr const char* kFetchMessage = "%s.ObjectAtIndex: no object to fetch at index %d";
constexpr const char* kSetMessage = "%s.SetObjAtIndex: index (%d) out of bounds (%d)";
constexpr const char* kDelMessage = "%s.DelObjAtIndex: index (%d) out of bounds (%d)";
constexpr const char* kInsMessage = "%s.InsObjAtIndex: index (%d) out of bounds (%d)";

// An index operand for a collection call. An index beyond 32 bits is out of bounds for every
// collection, so it fails with the message the collection would give, naming the operand's value;
// the collection checks everything else itself.
int32_t IndexOperand(TSLContextImplementation& c, int32_t depth, const TSLCollection& a, const char* message) {
    const int64_t i = PeekAs<TSLLongint>(c, depth)->Value();
    if (i < INT32_MIN || i > INT32_MAX) throw Exception(Format(message, a.ClassName(), i, a.GetCount()));
    return static_cast<int32_t>(i);
}

// A key operand: a name, or for del also a string.
std::string KeyOperand(TSLContextImplementation& c, int32_t depth, bool string_too) {
    TSLObject* key = Peek(c, depth);
    if (string_too)
        if (const auto* s = TryCast<TSLString>(key)) return s->Text();
    return Cast<TSLIdent>(key)->Name();
}

// get: a i, d key, r key -> the element itself.
template <typename Fetch>
void GetWith(TSLContextImplementation& c, Fetch fetch) {
    Ref<TSLObject> element(fetch());
    Drop(c, 2);
    Push(c, element.get());
}

void GetFromArray(TSLContextImplementation& c) {
    const TSLArray* a = PeekAs<TSLArray>(c, 1);
    const int32_t i = IndexOperand(c, 0, *a, kFetchMessage);
    GetWith(c, [&] { return a->GetObjAtIndex(i); });
}

template <typename Named>
void GetByName(TSLContextImplementation& c) {
    const Named* d = PeekAs<Named>(c, 1);
    const std::string key = KeyOperand(c, 0, false);
    GetWith(c, [&] { return d->GetObjWithName(key); });
}

// put: a i x, d key x, r key x.
void PutIntoArray(TSLContextImplementation& c) {
    TSLObject* x = Peek(c, 0);
    TSLArray* a = PeekAs<TSLArray>(c, 2);
    a->SetObjAtIndex(IndexOperand(c, 1, *a, kSetMessage), x);
    Drop(c, 3);
}

void PutIntoDictionary(TSLContextImplementation& c) {
    TSLObject* x = Peek(c, 0);
    const std::string key = KeyOperand(c, 1, false);
    PeekAs<TSLDictionary>(c, 2)->AddObject(key, x);
    Drop(c, 3);
}

void PutIntoRecord(TSLContextImplementation& c) {
    TSLObject* x = Peek(c, 0);
    const std::string key = KeyOperand(c, 1, false);
    PeekAs<TSLRecord>(c, 2)->SetObjWithName(key, x);
    Drop(c, 3);
}

// del: a i, d key.
void DeleteFromArray(TSLContextImplementation& c) {
    TSLArray* a = PeekAs<TSLArray>(c, 1);
    a->DelObjAtIndex(IndexOperand(c, 0, *a, kDelMessage));
    Drop(c, 2);
}

void DeleteFromDictionary(TSLContextImplementation& c) {
    const std::string key = KeyOperand(c, 0, true);
    PeekAs<TSLDictionary>(c, 1)->RemoveObjectChecked(key);
    Drop(c, 2);
}

void CountOf(TSLContextImplementation& c) {
    Ref<TSLCollection> a = PopAs<TSLCollection>(c);
    PushInt(c, a->GetCount());
}

}  // namespace

const PolymorphTable kGetDispatch = {
    1, {{&TSLArray::kClass, GetFromArray}, {&TSLDictionary::kClass, GetByName<TSLDictionary>}, {&TSLRecord::kClass, GetByName<TSLRecord>}}};
const PolymorphTable kPutDispatch = {
    2, {{&TSLArray::kClass, PutIntoArray}, {&TSLDictionary::kClass, PutIntoDictionary}, {&TSLRecord::kClass, PutIntoRecord}}};
const PolymorphTable kDelDispatch = {1, {{&TSLArray::kClass, DeleteFromArray}, {&TSLDictionary::kClass, DeleteFromDictionary}}};
const PolymorphTable kCountDispatch = {0, {{&TSLArray::kClass, CountOf}, {&TSLDictionary::kClass, CountOf}}};

void DoPutS(TSLContextImplementation& c) {
    TSLObject* x = Peek(c, 0);
    const std::string key = KeyOperand(c, 1, false);
    PeekAs<TSLDictionary>(c, 2)->Replace(key, x);
    Drop(c, 3);
}

void DoInsert(TSLContextImplementation& c) {
    TSLObject* x = Peek(c, 0);
    TSLArray* a = PeekAs<TSLArray>(c, 2);
    a->InsObjAtIndex(IndexOperand(c, 1, *a, kInsMessage), x);
    Drop(c, 3);
}

void DoCreateArray(TSLContextImplementation& c) {
    const int32_t n = CheckedUpTo("carr", "count", PeekAs<TSLLongint>(c, 0)->Value(), Ops(c).GetCount() - 1);
    Ref<TSLArray> a = New<TSLArray>();
    a->Reserve(n);
    // x1 is the deepest.
    for (int32_t depth = n; depth >= 1; --depth) a->Add(Peek(c, depth));
    Drop(c, n + 1);
    Push(c, a.get());
}

void DoGetSubArr(TSLContextImplementation& c) {
    const int64_t n = PeekAs<TSLLongint>(c, 0)->Value();
    const int64_t i = PeekAs<TSLLongint>(c, 1)->Value();
    const TSLArray* a = PeekAs<TSLArray>(c, 2);
    const int32_t from = CheckedUpTo("getsubarr", "index", i, a->GetCount());
    const int32_t count = CheckedUpTo("getsubarr", "count", n, a->GetCount() - from);
    Ref<TSLArray> part = New<TSLArray>();
    part->Reserve(count);
    for (int32_t k = 0; k < count; ++k) part->Add(a->GetObjAtIndex(from + k));
    Drop(c, 3);
    Push(c, part.get());
}

void DoPutSubArr(TSLContextImplementation& c) {
    const TSLArray* source = PeekAs<TSLArray>(c, 0);
    const int64_t i = PeekAs<TSLLongint>(c, 1)->Value();
    Ref<TSLArray> a(PeekAs<TSLArray>(c, 2));
    const int32_t from = CheckedUpTo("putsubarr", "index", i, a->GetCount());
    const int32_t count = source->GetCount();
    CheckedUpTo("putsubarr", "count", count, INT32_MAX - from);
    // Taken first: the source may be the target itself, which grows while it is written.
    std::vector<Ref<TSLObject>> elements;
    elements.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) elements.emplace_back(source->GetObjAtIndex(k));
    for (int32_t k = 0; k < count; ++k) a->SetObjAtIndex(from + k, elements[static_cast<size_t>(k)].get());
    Drop(c, 3);
    Push(c, a.get());
}

}  // namespace tarvik::script::builtins
