// Named collections and TSLDictionary: (name, object) pairs in insertion order, looked up
// without regard to letter case.
#include <unordered_set>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/composite.h"

namespace tarvik::script {

// --- TSLNamedCollection

void TSLNamedCollection::SetCount(int32_t) {
    // Named collections change only through names; each index-based mutator throws.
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

void TSLNamedCollection::AddObject(std::string_view name, TSLObject* obj) {
    // An existing name is refused with an exception; otherwise the pair is stored through
    // SetObjWithName.
    if (HasName(name)) throw Exception(Format("%s.AddObject: object with name '%s' already exists", ClassName(), name));
    SetObjWithName(name, obj);
}

void TSLNamedCollection::RemoveObjectChecked(std::string_view name) {
    if (!HasName(name)) throw Exception(Format("%s.RemoveObject: object with name '%s' not found", ClassName(), name));
    RemoveObject(name);
}

void TSLNamedCollection::AssignObject(const TSLObject* source) {
    const TSLNamedCollection* src = Cast<TSLNamedCollection>(source);
    // Self-assignment returns at once, since Clear would otherwise empty the source before it is
    // copied.
    if (src == this) return;
    WalkGuard guard(*src, "AssignObject");
    // Deep copies and the name are collected before Clear, because Clear releases this
    // collection's elements and the source may be reachable only through them.
    std::vector<std::pair<std::string, Ref<TSLObject>>> copies;
    for (int32_t i = 0; i < src->GetCount(); ++i) {
        TSLObject* e = src->GetObjAtIndex(i);
        // A nil element stays nil in the copy.
        copies.emplace_back(src->GetNameAtIndex(i), e ? e->CopyObject() : nullptr);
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
    for (int32_t i = 0; i < GetCount(); ++i) {
        // Names are compared exactly and by position, so the same pairs in a different order are
        // unequal.
        if (GetNameAtIndex(i) != o->GetNameAtIndex(i)) return false;
        TSLObject* a = GetObjAtIndex(i);
        TSLObject* b = o->GetObjAtIndex(i);
        // Two nils are equal; a nil against an object is not.
        if (!a || !b) {
            if (a != b) return false;
            continue;
        }
        if (!a->IsEqual(b)) return false;
    }
    return true;
}

// --- TSLDictionary

TSLDictionary::~TSLDictionary() {
    for (Entry& e : entries_)
        if (e.object) e.object->ReleaseQuietly();
}

void TSLDictionary::Reserve(int32_t pairs) {
    // A count of zero or less is ignored.
    if (pairs > 0) entries_.reserve(static_cast<size_t>(pairs));
}

int32_t TSLDictionary::FindIndex(std::string_view name) const noexcept {
    // The search is linear and ignores case; it returns -1 when the name is absent.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (EqualsIgnoreCase(entries_[i].name, name)) return static_cast<int32_t>(i);
    return -1;
}

TSLObject* TSLDictionary::GetObjAtIndex(int32_t i) const {
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.GetObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    return entries_[static_cast<size_t>(i)].object;
}

int32_t TSLDictionary::IndexOfObject(const TSLObject* obj) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].object == obj) return static_cast<int32_t>(i);
    return -1;
}

void TSLDictionary::Clear() {
    std::vector<Entry> old;
    // The entries are swapped out first, so any code run while elements are released already sees
    // an empty dictionary.
    old.swap(entries_);
    for (Entry& e : old)
        if (e.object) e.object->ReleaseQuietly();
}

TSLObject* TSLDictionary::GetObjWithName(std::string_view name) const {
    int32_t i = FindIndex(name);
    if (i < 0) throw Exception(Format("%s error: no object named %s", ClassName(), name));
    return entries_[static_cast<size_t>(i)].object;
}

TSLObject* TSLDictionary::Find(std::string_view name) const noexcept {
    int32_t i = FindIndex(name);
    // Returns nullptr both for an absent name and for a name whose value is nil.
    return i < 0 ? nullptr : entries_[static_cast<size_t>(i)].object;
}

void TSLDictionary::SetObjWithName(std::string_view name, TSLObject* obj) {
    if (FindIndex(name) >= 0)
        throw Exception(Format("%s.SetObjWithName: object with name '%s' already exists", ClassName(), name));
    // The pair is appended at the end, with the name kept as given, letter case included.
    entries_.push_back(Entry{std::string(name), obj});
    if (obj) obj->Retain();
}

void TSLDictionary::RemoveObject(std::string_view name) {
    int32_t i = FindIndex(name);
    if (i < 0) throw Exception(Format("%s.RemoveObject: no object found with name '%s'", ClassName(), name));
    TSLObject* old = entries_[static_cast<size_t>(i)].object;
    // The entry is erased before the release, so anything the release triggers sees a consistent
    // dictionary.
    entries_.erase(entries_.begin() + i);
    if (old) old->ReleaseQuietly();
}

void TSLDictionary::Replace(std::string_view name, TSLObject* obj) {
    // Hold the new value first: it may be reachable only through the old one.
    Ref<TSLObject> keep(obj);
    // The name is copied because it may view text owned by the entry that RemoveObject destroys.
    std::string key(name);
    // Replacing moves the entry to the end: replacing a in [a, b, c] gives [b, c, a].
    if (FindIndex(key) >= 0) RemoveObject(key);
    SetObjWithName(key, obj);
}

const std::string& TSLDictionary::GetNameAtIndex(int32_t i) const {
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.GetNameAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    return entries_[static_cast<size_t>(i)].name;
}

int32_t TSLDictionary::IndexOfName(std::string_view name) const { return FindIndex(name); }

Ref<TSLObject> TSLDictionary::CopyObject() const {
    Ref<TSLDictionary> copy = New<TSLDictionary>();
    copy->AssignObject(this);
    return copy;
}

namespace {

// Hashing and comparing names without regard to case, for the duplicate check of decoding.
struct FoldedHash {
    size_t operator()(std::string_view s) const noexcept {
        size_t h = 14695981039346656037ull;
        // Each byte is case-folded before it is mixed in by xor and multiply, so names that differ
        // only in case hash alike, matching FoldedEqual.
        for (char c : s) h = (h ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211ull;
        return h;
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsIgnoreCase(a, b); }
};

// The debug-information part of the dictionary key messages.
std::string KeyPosition(const TSLObject* obj, int32_t index) {
    const TDbgInfo* d = obj ? obj->GetDbgInfo() : nullptr;
    // Without debug information the position text is empty.
    if (!d) return {};
    return Format("at line %d and index %d", d->GetTokLine(), index);
}

}  // namespace

void TSLDictionary::DecodeContents(TCompositeData& data) {
    const int32_t n = data.GetCount();
    // Keys sit at even positions and values at odd ones; every key is checked before any entry is
    // added, so a bad key leaves the dictionary unchanged.
    for (int32_t i = 0; i < n; i += 2) {
        const TSLObject* key = data.ItemAt(i);
        const TSLIdent* ident = TryCast<TSLIdent>(key);
        // Executable identifiers are refused; only literal names may be keys.
        if (ident && ident->GetExecutable())
            throw Exception(Format("executable key %sin dictionary %s", "'" + ident->Name() + "' ", KeyPosition(key, i)));
        if (!ident) {
            std::string what = std::string("(") + (key ? key->ClassName() : "nil") + ") ";
            throw Exception(Format("illegal key %sin dictionary %s", what, KeyPosition(key, i)));
        }
    }
    // With an odd count, such as 5 items, the last key has no value; the message gives the first
    // item's line when it has debug information.
    if (n % 2 != 0) {
        const TSLObject* first = data.ItemAt(0);
        const TDbgInfo* d = first ? first->GetDbgInfo() : nullptr;
        std::string where = d ? Format("starting at line %d ", d->GetTokLine()) : std::string();
        throw Exception(Format("odd number of objects in dictionary %s", where));
    }
    // A decoded dictionary may be large: duplicates are found through a set of folded names, as
    // AddObject's linear lookup per key would make decoding quadratic. Small ones stay linear.
    const int32_t pairs = n / 2;
    // The set is used only when the dictionary starts empty, because it holds just the keys of
    // this decode and would miss entries already present.
    const bool use_set = pairs > 32 && entries_.empty();
    std::unordered_set<std::string_view, FoldedHash, FoldedEqual> seen;
    if (use_set) seen.reserve(static_cast<size_t>(pairs));
    Reserve(pairs);
    for (int32_t i = 0; i < n; i += 2) {
        const std::string& name = static_cast<const TSLIdent*>(data.ItemAt(i))->Name();
        bool known = false;
        if (use_set) {
            // The insert fails for a name already seen, regardless of case.
            known = !seen.insert(name).second;
        } else {
            // The common small case: compare lengths and first letters before whole names.
            for (const Entry& e : entries_) {
                // Differing lengths or first letters rule out a match before the full
                // case-insensitive comparison.
                if (e.name.size() == name.size() && (name.empty() || FoldCase(e.name[0]) == FoldCase(name[0])) &&
                    EqualsIgnoreCase(e.name, name)) {
                    known = true;
                    break;
                }
            }
        }
        // A duplicate throws, and entries added earlier in this call remain.
        if (known) throw Exception(Format("%s.AddObject: object with name '%s' already exists", ClassName(), name));
        TSLObject* obj = data.ItemAt(i + 1);
        // The name is copied from the identifier, and the value is retained, as in SetObjWithName.
        entries_.push_back(Entry{name, obj});
        if (obj) obj->Retain();
    }
}

void TSLDictionary::EncodeContents(TEncoderInterface& encoder) const {
    for (const Entry& e : entries_) {
        // Each pair is written as name then object, in insertion order, which DecodeContents reads
        // back in the same order.
        encoder.PutIdent(e.name, false);
        encoder.PutObject(e.object);
    }
}

}  // namespace tarvik::script
