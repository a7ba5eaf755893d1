// TSLArray and TSLStack: reference lists in index order, and addressed from the top.
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/objects/execution.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {

// Slots may hold nil; each non-nil element gives back the one reference the array held.
TSLArray::~TSLArray() {
    for (TSLObject* o : items_)
        if (o) o->ReleaseQuietly();
}

// pos must be below the count, which is not checked here. The new object is retained before the
// old is released, so storing an object into its own slot never drops its last reference.
void TSLArray::StoreAt(size_t pos, TSLObject* obj) {
    Changed();
    if (obj) obj->Retain();
    TSLObject* old = items_[pos];
    items_[pos] = obj;
    if (old) old->ReleaseQuietly();
}

// pos may equal the count, which appends; larger values are not checked here.
void TSLArray::InsertAt(size_t pos, TSLObject* obj) {
    Changed();
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(pos), obj);
    if (obj) obj->Retain();
}

// The element leaves the vector before it is released, so whatever its release triggers no longer
// finds it in the array.
void TSLArray::EraseAt(size_t pos) {
    Changed();
    TSLObject* old = items_[pos];
    items_.erase(items_.begin() + static_cast<ptrdiff_t>(pos));
    if (old) old->ReleaseQuietly();
}

// A negative n counts as 0; shrinking erases from the end one at a time, while growing pads with
// nil, e.g. count 3 and n 5 add two nil slots.
void TSLArray::SetCount(int32_t n) {
    if (n < 0) n = 0;
    while (GetCount() > n) EraseAt(items_.size() - 1);
    if (GetCount() < n) {
        Changed();
        items_.resize(static_cast<size_t>(n), nullptr);
    }
}

TSLObject* TSLArray::GetObjAtIndex(int32_t i) const {
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.ObjectAtIndex: no object to fetch at index %d", ClassName(), i));
    return items_[static_cast<size_t>(i)];
}

// i equal to the count appends, so SetObjAtIndex can grow the array by one.
void TSLArray::SetObjAtIndex(int32_t i, TSLObject* obj) {
    if (i < 0 || i > GetCount())
        throw Exception(Format("%s.SetObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    if (i == GetCount())
        Append(obj);
    else
        StoreAt(static_cast<size_t>(i), obj);
}

void TSLArray::DelObjAtIndex(int32_t i) {
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.DelObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    EraseAt(static_cast<size_t>(i));
}

void TSLArray::InsObjAtIndex(int32_t i, TSLObject* obj) {
    if (i < 0 || i > GetCount())
        throw Exception(Format("%s.InsObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    InsertAt(static_cast<size_t>(i), obj);
}

int32_t TSLArray::IndexOfObject(const TSLObject* obj) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == obj) return static_cast<int32_t>(i);
    return -1;
}

// items_ is emptied by the swap before any release runs, so the array already reads as empty while
// elements are released.
void TSLArray::Clear() {
    Changed();
    std::vector<TSLObject*> old;
    old.swap(items_);
    for (TSLObject* o : old)
        if (o) o->ReleaseQuietly();
}

// Each element is deep-copied through CopyObject and nil stays nil; c holds each copy's reference
// across Append.
void TSLArray::CopyInto(TSLArray& target) const {
    WalkGuard guard(*this, "CopyObject");
    target.SetName(GetName());
    target.Reserve(GetCount());
    for (TSLObject* e : items_) {
        Ref<TSLObject> c = e ? e->CopyObject() : nullptr;
        target.Append(c.get());
    }
}

Ref<TSLObject> TSLArray::CopyObject() const {
    Ref<TSLArray> copy = New<TSLArray>();
    CopyInto(*copy);
    return copy;
}

void TSLBlock::Execute(TSLContext& context) { context.RunBlock(*this); }

void TSLProcedure::Execute(TSLContext& context) { context.RunProcedure(*this); }

// A contiguous run is read by index; otherwise elements come in order from First and then Next.
void TSLArray::DecodeContents(TCompositeData& data) {
    const int32_t n = data.GetCount();
    Reserve(n);
    if (const TElementRun* run = data.ContiguousRun()) {
        for (int32_t i = 0; i < n; ++i) Append(run->ObjectAt(i));
        return;
    }
    for (int32_t i = 0; i < n; ++i) Append(i == 0 ? data.First() : data.Next());
}

void TSLArray::EncodeContents(TEncoderInterface& encoder) const {
    for (TSLObject* e : items_) encoder.PutObject(e);
}

// --- TSLStack: public index i addresses array position count - i - 1.

TSLObject* TSLStack::GetObjAtIndex(int32_t i) const { return PeekAt(i); }

void TSLStack::ThrowNoObjectAt(int32_t i) const {
    throw Exception(Format("%s.ObjectAtIndex: no object to fetch at index %d", ClassName(), i));
}

// Count 3 and i 0 store at position 2, the top; i equal to the count inserts at position 0, below
// every element.
void TSLStack::SetObjAtIndex(int32_t i, TSLObject* obj) {
    if (i < 0 || i > GetCount())
        throw Exception(Format("%s.SetObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    if (i == GetCount())
        InsertAt(0, obj);
    else
        StoreAt(items_.size() - 1 - static_cast<size_t>(i), obj);
}

void TSLStack::DelObjAtIndex(int32_t i) {
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.DelObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    EraseAt(items_.size() - 1 - static_cast<size_t>(i));
}

void TSLStack::InsObjAtIndex(int32_t i, TSLObject* obj) {
    if (i < 0 || i > GetCount())
        throw Exception(Format("%s.InsObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    // i 0 inserts at position count, the new top; i equal to the count inserts at position 0, the
    // bottom.
    InsertAt(items_.size() - static_cast<size_t>(i), obj);
}

int32_t TSLStack::IndexOfObject(const TSLObject* obj) const {
    int32_t pos = TSLArray::IndexOfObject(obj);
    // A position found from the bottom is turned into an index from the top; -1 stays -1.
    return pos < 0 ? -1 : GetCount() - 1 - pos;
}

Ref<TSLObject> TSLStack::CopyObject() const {
    Ref<TSLStack> copy = New<TSLStack>();
    CopyInto(*copy);
    return copy;
}

// The message matches DelObjAtIndex for index 0 on an empty stack.
void TSLStack::ThrowEmptyPop() const {
    throw Exception(Format("%s.DelObjAtIndex: index (%d) out of bounds (%d)", ClassName(), 0, 0));
}

TSLObject* TSLStack::PopKept() {
    // The stack's retain moves to the pool: the object lives until the next drain.
    TSLObject* top = PopRef().Detach();
    if (top) top->AutoRelease();
    return top;
}

}  // namespace tarvik::script
