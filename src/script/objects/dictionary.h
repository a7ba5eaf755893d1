// TSLDictionary: named script objects in insertion order, with a hash index for lookups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/objects/composite.h"

namespace tarvik::script {

class TSLDictionary : public TSLNamedCollection {
    TSL_CLASS(TSLDictionary, TSLNamedCollection)

    explicit TSLDictionary(bool auto_release = false) : TSLNamedCollection(auto_release) {}
    ~TSLDictionary() override;
    static constexpr char kTypeLetter = 'D';
    static TSLComposite* CreateEmpty() { return new TSLDictionary(); }
    char CompositeType() const noexcept override { return kTypeLetter; }
    void Reserve(int32_t pairs);

    int32_t GetCount() const override { return static_cast<int32_t>(entries_.size()); }
    TSLObject* GetObjAtIndex(int32_t i) const override;
    int32_t IndexOfObject(const TSLObject* obj) const override;
    void Clear() override;

    TSLObject* GetObjWithName(std::string_view name) const override;
    void SetObjWithName(std::string_view name, TSLObject* obj) override;
    void RemoveObject(std::string_view name) override;
    const std::string& GetNameAtIndex(int32_t i) const override;
    bool HasName(std::string_view name) const override { return FindIndex(name) >= 0; }
    int32_t IndexOfName(std::string_view name) const override;
    // The object under the name, or nullptr: lookup without raising.
    TSLObject* Find(std::string_view name) const noexcept;
    // Unchecked access by position, for code that has checked the range: a position from IndexOf,
    // or one in insertion order after EnsureOrdered.
    TSLObject* At(int32_t i) const noexcept { return entries_[static_cast<size_t>(i)].object; }
    // The name at a position, likewise.
    const std::string& NameAt(int32_t i) const noexcept { return entries_[static_cast<size_t>(i)].name; }
    // A redefinition renews its pair's place in the insertion order without moving it; the pairs
    // are put in that order when positions are next asked for (by index, for iteration, for
    // encoding). Positions from IndexOf stay valid until then, which is what lets name lookups
    // keep their positions while a procedure assigns its locals.
    void EnsureOrdered() const {
        if (!in_order_) PutInOrder();
    }
    // The position of a name (-1 when absent), for At: a position in storage, not necessarily in
    // insertion order (see EnsureOrdered), so asking puts nothing in order. Small dictionaries
    // (a procedure's locals) are searched inline.
    int32_t FindIndex(std::string_view name) const noexcept;
    // FindIndex with the name's FoldedHash already known.
    int32_t IndexOf(std::string_view name, uint32_t folded_hash) const noexcept {
        if (!slots_.empty()) return IndexOfIndexed(name, folded_hash);
        const Entry* first = entries_.data();
        const Entry* last = first + entries_.size();
        for (const Entry* e = first; e != last; ++e)
            if (Matches(*e, name, folded_hash)) return static_cast<int32_t>(e - first);
        return -1;
    }
    // GetCount without the virtual call.
    int32_t Size() const noexcept { return static_cast<int32_t>(entries_.size()); }
    // Whether entry i exists and has this name.
    bool HasNameAt(int32_t i, std::string_view name, uint32_t folded_hash) const noexcept {
        return i >= 0 && i < Size() && Matches(entries_[static_cast<size_t>(i)], name, folded_hash);
    }
    // Changes whenever an entry changes its position (or goes): a position taken before is stale.
    uint64_t Layout() const noexcept { return layout_; }
    // Clear, keeping the memory for the next use.
    void Reset();
    // AddObject with the name's FoldedHash already known.
    void AddNew(std::string_view name, uint32_t folded_hash, TSLObject* obj);
    // Replaces the value of a name, or adds it: the name moves to the end of the insertion order,
    // as a removal and an addition would move it, without moving in memory (see EnsureOrdered).
    // The set of names stays, so name lookups keep what they know.
    void Replace(std::string_view name, TSLObject* obj) { Replace(name, FoldedHash(name), obj); }
    void Replace(std::string_view name, uint32_t folded_hash, TSLObject* obj);
    // False when no name with this FoldedHash is here (a 64-bit filter over the names' hashes):
    // name lookups pass most dictionaries of a stack without searching them.
    bool MayHave(uint32_t folded_hash) const noexcept { return (name_bits_ & NameBit(folded_hash)) != 0; }

    Ref<TSLObject> CopyObject() const override;
    void DecodeContents(TCompositeData& data) override;
    void EncodeContents(TEncoderInterface& encoder) const override;

private:
    friend struct TSLDictionaryTestAccess;  // tests reach the end of the order numbers
    struct Entry {
        std::string name;
        TSLObject* object;
        uint32_t hash;   // of the case-folded name
        uint32_t order;  // while out of order: the place in the insertion order (later: larger)
    };
    static bool Matches(const Entry& e, std::string_view name, uint32_t folded_hash) noexcept {
        return e.hash == folded_hash && EqualsIgnoreCase(e.name, name);
    }
    // The size of the hash index for a number of pairs.
    static size_t IndexSizeFor(size_t pairs) noexcept;
    int32_t IndexOfIndexed(std::string_view name, uint32_t folded_hash) const noexcept;
    // Adds a pair whose name is known to be new.
    void Append(std::string_view name, TSLObject* obj) { Append(name, FoldedHash(name), obj); }
    void Append(std::string_view name, uint32_t folded_hash, TSLObject* obj);
    void AddToIndex(int32_t entry) const noexcept;
    void RebuildIndex() const;
    void PutInOrder() const;
    void NumberInPlaceOrder() noexcept;
    uint32_t NextOrder();
    // Mutable for EnsureOrdered: sorting the pairs into their insertion order changes no content.
    mutable std::vector<Entry> entries_;
    // Open-addressing index of entry numbers (-1 empty), kept once the dictionary is large; sorting
    // the entries into their insertion order (EnsureOrdered) rebuilds it.
    mutable std::vector<int32_t> slots_;
    mutable uint64_t layout_ = 0;
    uint64_t name_bits_ = 0;  // see MayHave; removals leave their bits
    uint32_t next_order_ = 0;
    mutable bool in_order_ = true;  // the entries are stored in insertion order
    static uint64_t NameBit(uint32_t folded_hash) noexcept { return uint64_t{1} << (folded_hash >> 26); }
};

}  // namespace tarvik::script
