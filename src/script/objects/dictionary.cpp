// Named collections and TSLDictionary: (name, object) pairs in insertion order, looked up
// without regard to letter case.

#include <algorithm>
#include <cstdint>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

// --- TSLNamedCollection

void TSLNamedCollection::SetCount(int32_t) {
    // All four index-based mutators raise, so a named collection changes only through names.
    // TSLCollection::Add goes through SetObjAtIndex, so it raises here too.
    throw Exception(Format("%s.SetCount: not allowed in named collection", ClassName()));
}
void TSLNamedCollection::SetObjAtIndex(int32_t, TSLObject*) {
    throw Exception(Format("%s.SetObjAtIndex: not allowed in named collection", ClassName()));
}
void TSLNamedCollection::DelObjAtIndex(int32_t) {
    throw Exception(Format("%s.DelObjAtIndex: not allowed in named collection", ClassName()));
}
void TSLNamedCollection::InsObjAtIndex(int32_t, TSLObject*) {
    throw Exception(Format("%s.InsObjAtIndex: not allowed in named collection", ClassName()));
}

void TSLNamedCollection::ThrowAlreadyAdded(const char* class_name, std::string_view name) {
    throw Exception(Format("%s.AddObject: object with name '%s' already exists", class_name, name));
}

void TSLNamedCollection::AddObject(std::string_view name, TSLObject* obj) {
    if (HasName(name)) ThrowAlreadyAdded(ClassName(), name);
    SetObjWithName(name, obj);
}

void TSLNamedCollection::RemoveObjectChecked(std::string_view name) {
    if (!HasName(name)) throw Exception(Format("%s.RemoveObject: object with name '%s' not found", ClassName(), name));
    RemoveObject(name);
}

void TSLNamedCollection::AssignObject(const TSLObject* source) {
    const TSLNamedCollection* src = Cast<TSLNamedCollection>(source);
    if (src == this) return;
    // Names and deep copies are taken under the guard before Clear, so a failing copy leaves the
    // receiver unchanged. The pairs are then added again in the source's index order.
    std::vector<std::pair<std::string, Ref<TSLObject>>> copies;
    {
        WalkGuard guard(*src, "AssignObject");
        for (int32_t i = 0; i < src->GetCount(); ++i) {
            TSLObject* e = src->GetObjAtIndex(i);
            copies.emplace_back(src->GetNameAtIndex(i), e ? e->CopyObject() : nullptr);
        }
    }
    std::string name = src->GetName();
    Clear();
    SetName(std::move(name));
    for (auto& [n, c] : copies) AddObject(n, c.get());
}

bool TSLNamedCollection::IsEqual(const TSLObject* other) const {
    if (!other || !other->InheritsFrom(GetClass())) return false;
    const auto* o = static_cast<const TSLNamedCollection*>(other);
    if (o == this) return true;
    if (o->GetCount() != GetCount()) return false;
    WalkGuard guard(*this, "IsEqual");
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetNameAtIndex(i) != o->GetNameAtIndex(i) || !ElementsEqual(*this, *o, i)) return false;
    return true;
}

// --- TSLDictionary

TSLDictionary::~TSLDictionary() {
    for (Entry& e : entries_)
        if (e.object) e.object->ReleaseQuietly();
}

void TSLDictionary::Reserve(int32_t pairs) {
    if (pairs > 0) entries_.reserve(static_cast<size_t>(pairs));
}

namespace {

// Dictionaries up to this size are searched linearly.
constexpr size_t kIndexThreshold = 8;

}  // namespace

int32_t TSLDictionary::FindIndex(std::string_view name) const noexcept { return IndexOf(name, FoldedHash(name)); }

// Open addressing with linear probing: the slot count is a power of two and the mask wraps the
// probe, so with 16 slots a hash of 35 starts at slot 3. An empty slot (-1) ends the search, and
// Append and IndexSizeFor keep the table at most half full, so one always exists.
int32_t TSLDictionary::IndexOfIndexed(std::string_view name, uint32_t h) const noexcept {
    const size_t mask = slots_.size() - 1;
    for (size_t s = h & mask;; s = (s + 1) & mask) {
        int32_t e = slots_[s];
        if (e < 0) return -1;
        const Entry& entry = entries_[static_cast<size_t>(e)];
        if (Matches(entry, name, h)) return e;
    }
}

// Puts the entry's position in the first empty slot from its hash. Slots hold storage positions,
// so anything that moves entries must rebuild the index.
void TSLDictionary::AddToIndex(int32_t entry) const noexcept {
    const size_t mask = slots_.size() - 1;
    size_t s = entries_[static_cast<size_t>(entry)].hash & mask;
    while (slots_[s] >= 0) s = (s + 1) & mask;
    slots_[s] = entry;
}

// Out of order, storage positions differ from insertion order and each pair carries its number.
// Sorting by that number moves pairs, so layout_ advances and the position index is rebuilt.
void TSLDictionary::PutInOrder() const {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    in_order_ = true;
    ++layout_;
    if (!slots_.empty()) RebuildIndex();
}

void TSLDictionary::NumberInPlaceOrder() noexcept {
    // Numbers the pairs 0 to n - 1 by storage position and leaves the counter at n.
    next_order_ = 0;
    for (Entry& e : entries_) e.order = next_order_++;
}

// Only for a dictionary out of order, whose pairs carry their numbers. May put the pairs in
// order (after billions of redefinitions, to number them afresh): callers take positions only
// after it.
uint32_t TSLDictionary::NextOrder() {
    // At the counter's limit the pairs are sorted and renumbered from 0, so order numbers stay
    // unique and the number answered equals the count.
    if (next_order_ == UINT32_MAX) {
        EnsureOrdered();
        NumberInPlaceOrder();
    }
    return next_order_++;
}

size_t TSLDictionary::IndexSizeFor(size_t pairs) noexcept {
    // The smallest power of two, at least 16, that holds twice the pairs: for 20 pairs the size
    // goes 16, 32, then 64.
    size_t size = 16;
    while (size < pairs * 2) size *= 2;
    return size;
}

void TSLDictionary::RebuildIndex() const {
    slots_.clear();
    if (entries_.size() <= kIndexThreshold) return;
    slots_.assign(IndexSizeFor(entries_.size()), -1);
    for (size_t i = 0; i < entries_.size(); ++i) AddToIndex(static_cast<int32_t>(i));
}

TSLObject* TSLDictionary::GetObjAtIndex(int32_t i) const {
    // Index positions mean insertion order, so the pairs are sorted before reading.
    EnsureOrdered();
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.GetObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    return entries_[static_cast<size_t>(i)].object;
}

int32_t TSLDictionary::IndexOfObject(const TSLObject* obj) const {
    EnsureOrdered();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].object == obj) return static_cast<int32_t>(i);
    return -1;
}

void TSLDictionary::Clear() {
    // The pairs are swapped out before any release, so a release that reaches this dictionary
    // finds it already empty and consistent.
    std::vector<Entry> old;
    ++detail::g_binding_epoch;
    ++layout_;
    old.swap(entries_);
    slots_.clear();
    name_bits_ = 0;
    next_order_ = 0;
    in_order_ = true;
    for (Entry& e : old)
        if (e.object) e.object->ReleaseQuietly();
}

void TSLDictionary::Reset() {
    ++detail::g_binding_epoch;
    ++layout_;
    slots_.clear();
    name_bits_ = 0;
    next_order_ = 0;
    in_order_ = true;
    // One entry at a time, so that the dictionary is whole whenever a release runs.
    while (!entries_.empty()) {
        TSLObject* old = entries_.back().object;
        entries_.pop_back();
        if (old) old->ReleaseQuietly();
    }
}

TSLObject* TSLDictionary::GetObjWithName(std::string_view name) const {
    int32_t i = FindIndex(name);
    // GetObjWithName raises for an unknown name while Find answers nullptr. Neither sorts, because
    // a name lookup does not depend on positions.
    if (i < 0) throw Exception(Format("%s error: no object named %s", ClassName(), name));
    return entries_[static_cast<size_t>(i)].object;
}

TSLObject* TSLDictionary::Find(std::string_view name) const noexcept {
    int32_t i = FindIndex(name);
    return i < 0 ? nullptr : entries_[static_cast<size_t>(i)].object;
}

void TSLDictionary::SetObjWithName(std::string_view name, TSLObject* obj) {
    if (FindIndex(name) >= 0)
        throw Exception(Format("%s.SetObjWithName: object with name '%s' already exists", ClassName(), name));
    Append(name, obj);
}

void TSLDictionary::AddNew(std::string_view name, uint32_t folded_hash, TSLObject* obj) {
    if (IndexOf(name, folded_hash) >= 0) ThrowAlreadyAdded(ClassName(), name);
    Append(name, folded_hash, obj);
}

void TSLDictionary::Append(std::string_view name, uint32_t hash, TSLObject* obj) {
    ++detail::g_binding_epoch;
    // The order number is taken before the pair is stored, so a renumbering in NextOrder sorts
    // only the older pairs. While in order, pairs carry 0.
    entries_.push_back(Entry{std::string(name), obj, hash, in_order_ ? 0 : NextOrder()});
    name_bits_ |= NameBit(hash);
    if (obj) obj->Retain();
    // The new position goes straight into the index while the table stays at most half full;
    // otherwise the index is rebuilt at the new size once there are more than 8 pairs. The 9th
    // pair builds 32 slots, pairs up to the 16th are added one by one, and the 17th rebuilds to
    // 64.
    if (!slots_.empty() && entries_.size() * 2 <= slots_.size())
        AddToIndex(static_cast<int32_t>(entries_.size() - 1));
    else if (entries_.size() > kIndexThreshold)
        RebuildIndex();
}

void TSLDictionary::RemoveObject(std::string_view name) {
    int32_t i = FindIndex(name);
    if (i < 0) throw Exception(Format("%s.RemoveObject: no object found with name '%s'", ClassName(), name));
    TSLObject* old = entries_[static_cast<size_t>(i)].object;
    // Erasing shifts later pairs down, so layout_ advances and the index is rebuilt. The object is
    // released last, once the dictionary is already consistent.
    ++detail::g_binding_epoch;
    ++layout_;
    entries_.erase(entries_.begin() + i);
    if (!slots_.empty()) RebuildIndex();
    if (old) old->ReleaseQuietly();
}

void TSLDictionary::Replace(std::string_view name, uint32_t folded_hash, TSLObject* obj) {
    int32_t i = IndexOf(name, folded_hash);
    if (i < 0) {
        Append(name, folded_hash, obj);
        return;
    }
    // The pair takes its new value and the last place in the insertion order where it is (see
    // EnsureOrdered); the set of names stays, so name lookups keep what they know.
    if (!(in_order_ && static_cast<size_t>(i) + 1 == entries_.size())) {
        // Pairs in their order carry no numbers (decoding and adding need none): numbered now.
        if (in_order_) NumberInPlaceOrder();
        // Example: pairs a, b and c are in order. Replacing a numbers them 0, 1 and 2 and gives a
        // the number 3, so the next EnsureOrdered yields b, c, a. Replacing the last pair of an
        // ordered dictionary skips this, as that pair is already last.
        const bool renumbering = next_order_ == UINT32_MAX;
        const uint32_t order = NextOrder();
        if (renumbering) i = IndexOf(name, folded_hash);  // the pairs were put in order
        entries_[static_cast<size_t>(i)].order = order;
        in_order_ = false;
    }
    // The new object is retained before the old one is released, so replacing an object with
    // itself never lets its count reach zero.
    if (obj) obj->Retain();
    Entry& entry = entries_[static_cast<size_t>(i)];
    TSLObject* old = entry.object;
    entry.object = obj;
    if (entry.name != name) entry.name.assign(name);  // the new spelling, as a removal and an addition would give
    if (old) old->ReleaseQuietly();
}

const std::string& TSLDictionary::GetNameAtIndex(int32_t i) const {
    EnsureOrdered();
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.GetNameAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    return entries_[static_cast<size_t>(i)].name;
}

int32_t TSLDictionary::IndexOfName(std::string_view name) const {
    // Sorting first makes the answer a position that GetObjAtIndex agrees with; FindIndex alone
    // answers a storage position.
    EnsureOrdered();
    return FindIndex(name);
}

Ref<TSLObject> TSLDictionary::CopyObject() const {
    Ref<TSLDictionary> copy = New<TSLDictionary>();
    // AssignObject gives the copy deep copies of the elements, in this dictionary's index order.
    copy->AssignObject(this);
    return copy;
}

namespace {


// The debug-information part of the dictionary key messages.
std::string KeyPosition(const TSLObject* obj, int32_t index) {
    const TDbgInfo* d = obj ? obj->GetDbgInfo() : nullptr;
    // Empty without debug information; otherwise the token's line and the key's position among the
    // decoded objects.
    if (!d) return {};
    return Format("at line %d and index %d", d->GetTokLine(), index);
}

}  // namespace

void TSLDictionary::DecodeContents(TCompositeData& data) {
    // Keys that came as text are literal names: they pass the key checks.
    const TElementRun* decoded = data.ContiguousRun();
    std::string_view text;
    const int32_t n = data.GetCount();
    // First pass: every key at the even positions is checked before anything is stored, so a bad
    // key leaves the dictionary empty.
    for (int32_t i = 0; i < n; i += 2) {
        if (decoded && decoded->KeyText(i, text)) continue;
        const TSLObject* key = data.ItemAt(i);
        const TSLIdent* ident = TryCast<TSLIdent>(key);
        // A key must be a TSLIdent that is not executable.
        if (ident && ident->GetExecutable())
            throw Exception(Format("executable key %sin dictionary %s", "'" + ident->Name() + "' ", KeyPosition(key, i)));
        if (!ident) {
            std::string what = std::string("(") + (key ? key->ClassName() : "nil") + ") ";
            throw Exception(Format("illegal key %sin dictionary %s", what, KeyPosition(key, i)));
        }
    }
    if (n % 2 != 0) {
        const TSLObject* first = data.ItemAt(0);
        const TDbgInfo* d = first ? first->GetDbgInfo() : nullptr;
        std::string where = d ? Format("starting at line %d ", d->GetTokLine()) : std::string();
        throw Exception(Format("odd number of objects in dictionary %s", where));
    }
    // What Append does for each pair, with each name hashed once, the epoch advanced once, and
    // the index made at once in the size that Append would grow it to.
    const size_t pairs = static_cast<size_t>(n / 2);
    EnsureOrdered();  // the pairs then go in without order numbers
    Reserve(n / 2);
    ++detail::g_binding_epoch;
    // The index is sized once for the final count, so the loop never grows it and AddToIndex
    // always finds an empty slot.
    if (pairs > kIndexThreshold) slots_.assign(IndexSizeFor(pairs), -1);
    for (int32_t i = 0; i < n; i += 2) {
        if (!decoded || !decoded->KeyText(i, text)) text = static_cast<const TSLIdent*>(data.ItemAt(i))->Name();
        const uint32_t hash = FoldedHash(text);
        // A name repeated within the decoded pairs raises, and the pairs stored before it stay,
        // retained.
        if (IndexOf(text, hash) >= 0) ThrowAlreadyAdded(ClassName(), text);
        TSLObject* obj = decoded ? decoded->ObjectAt(i + 1) : data.ItemAt(i + 1);
        Entry& entry = entries_.emplace_back();
        entry.name.assign(text);
        entry.object = obj;
        entry.hash = hash;
        name_bits_ |= NameBit(hash);
        if (obj) obj->Retain();
        if (!slots_.empty()) AddToIndex(static_cast<int32_t>(entries_.size() - 1));
    }
}

void TSLDictionary::EncodeContents(TEncoderInterface& encoder) const {
    // Writes the pairs in insertion order, each name before its object, in the alternation that
    // DecodeContents reads.
    EnsureOrdered();
    for (const Entry& e : entries_) {
        encoder.PutIdent(e.name, false);
        encoder.PutObject(e.object);
    }
}

}  // namespace tarvik::script
