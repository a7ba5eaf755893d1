// The composite base, the walk guard, and the collection operations shared by every collection.
#include "script/objects/composite.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {
namespace {
// Counts the walk guards alive on this thread. Each guard adds one and takes it back when
// destroyed, so kMaxNesting limits the depth of one thread's walk.
thread_local int g_walk_depth = 0;
}

TSLComposite::~TSLComposite() = default;

void TSLComposite::Encode(TEncoderInterface& encoder) const { encoder.PutObject(this); }

TSLComposite::WalkGuard::WalkGuard(const TSLComposite& c, const char* operation) : c_(c) {
    // Both checks come before any state changes: a constructor that throws runs no destructor, so
    // there is nothing to undo. A set walking_ means the walk has reached this composite again
    // through its own elements.
    if (c.walking_) throw Exception(Format("%s.%s: object contains itself", c.ClassName(), operation));
    if (g_walk_depth >= kMaxNesting) throw Exception(Format("%s.%s: nesting too deep", c.ClassName(), operation));
    c.walking_ = true;
    ++g_walk_depth;
}

// Runs also when the guarded operation throws, so walking_ and the depth never stay set after an
// error.
TSLComposite::WalkGuard::~WalkGuard() {
    c_.walking_ = false;
    --g_walk_depth;
}

bool TSLCollection::ForEach(int level, TForEachCallback callback, void* user) {
    WalkGuard guard(*this, "ForEach");
    const int32_t count = GetCount();
    // GetCount is asked again on each step, so a callback that shrinks the collection ends the
    // loop instead of reading past the end. Elements added beyond the first count are not visited.
    for (int32_t i = 0; i < count && i < GetCount(); ++i) {
        TSLObject* element = GetObjAtIndex(i);
        TForEachInfo info{element, NameAtIndexForWalk(i), level, this, i};
        bool stop = false;
        callback(info, user, stop);
        if (stop) return false;
        if (auto* sub = TryCast<TSLCollection>(element))
            if (!sub->ForEach(level + 1, callback, user)) return false;
    }
    return true;
}

bool TSLCollection::ForEachWithSelf(int level, TForEachCallback callback, void* user) {
    // The collection itself is reported with no owner and index -1.
    TForEachInfo info{this, GetName(), level, nullptr, -1};
    bool stop = false;
    callback(info, user, stop);
    if (stop) return false;
    return ForEach(level + 1, callback, user);
}

void TSLCollection::AssignObject(const TSLObject* source) {
    const TSLCollection* src = Cast<TSLCollection>(source);
    if (src == this) return;
    // Copy first, so a failure leaves the receiver unchanged and a source nested in the
    // receiver survives the clearing.
    std::vector<Ref<TSLObject>> copies;
    copies.reserve(static_cast<size_t>(src->GetCount()));
    {
        WalkGuard guard(*src, "AssignObject");
        for (int32_t i = 0; i < src->GetCount(); ++i) {
            TSLObject* e = src->GetObjAtIndex(i);
            copies.push_back(e ? e->CopyObject() : nullptr);
        }
    }
    std::string name = src->GetName();
    // Clear runs only after every copy has succeeded. Add then appends each copy, nil included, at
    // the current count.
    Clear();
    SetName(std::move(name));
    for (auto& c : copies) Add(c.get());
}

bool TSLCollection::IsEqual(const TSLObject* other) const {
    if (!other || !other->InheritsFrom(GetClass())) return false;
    const auto* o = static_cast<const TSLCollection*>(other);
    if (o == this) return true;
    if (o->GetCount() != GetCount()) return false;
    WalkGuard guard(*this, "IsEqual");
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!ElementsEqual(*this, *o, i)) return false;
    return true;
}

bool TSLCollection::ElementsEqual(const TSLCollection& a, const TSLCollection& b, int32_t i) {
    const TSLObject* x = a.GetObjAtIndex(i);
    const TSLObject* y = b.GetObjAtIndex(i);
    if (!x || !y) return x == y;
    return x->IsEqual(y);
}

}  // namespace tarvik::script
