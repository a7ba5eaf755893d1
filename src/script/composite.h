// Composite script objects: arrays, blocks, procedures, stacks, dictionaries and records.
//
// Collections retain what they store and release what they remove or replace. Deep operations
// (copy, equality, assignment, ForEach, encoding) refuse cycles and excessive nesting with a
// message instead of exhausting the native stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/object.h"

namespace tarvik::script {

// One element of a contiguous run: an object (nil allowed), or the text of a literal name in key
// position of a plain dictionary, kept in the run's key text from key_begin to key_end. Keys as
// text spare the decoder a name object that would only live until its dictionary closes.
struct TDecodedSlot {
    TSLObject* object;
    uint32_t key_begin;
    uint32_t key_end;
    bool IsKeyText() const noexcept { return key_end != key_begin; }
};

// Elements held as one contiguous run of slots, for composites that walk 0 .. count - 1.
struct TElementRun {
    const TDecodedSlot* slots = nullptr;
    int32_t count = 0;
    std::string_view key_text;

    // Unchecked access; nil for a key that came as text.
    TSLObject* ObjectAt(int32_t index) const noexcept { return slots[index].object; }
    // True when element index came as the text of a literal name.
    bool KeyText(int32_t index, std::string_view& text) const noexcept {
        const TDecodedSlot& slot = slots[index];
        if (!slot.IsKeyText()) return false;
        text = key_text.substr(slot.key_begin, slot.key_end - slot.key_begin);
        return true;
    }
};

// What the decoder hands a composite at its closing bracket: the objects in written order.
class TCompositeData {
public:
    virtual ~TCompositeData() = default;
    virtual int32_t GetCount() const = 0;
    virtual TSLObject* First() = 0;
    virtual TSLObject* Next() = 0;
    virtual TSLObject* ItemAt(int32_t index) const = 0;
    // The elements as one contiguous run, or nullptr when the holder keeps them otherwise. Not
    // virtual: it is asked for every composite decoded.
    const TElementRun* ContiguousRun() const noexcept { return run_; }

protected:
    TCompositeData() noexcept = default;
    explicit TCompositeData(const TElementRun* run) noexcept : run_(run) {}

private:
    const TElementRun* run_ = nullptr;
};

// The deepest nesting that deep operations and the decoder accept.
inline constexpr int kMaxNesting = 10000;

class TSLComposite : public TSLObject {
    TSL_CLASS(TSLComposite, TSLObject)

    using TSLObject::TSLObject;
    ~TSLComposite() override;

    virtual const std::string& GetName() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TDbgInfo* GetDbgInfo() const noexcept override { return dbg_.get(); }
    void SetDbgInfo(std::unique_ptr<TElmDbgInfo> info) noexcept { dbg_ = std::move(info); }
    int32_t EncoderIndex() const noexcept { return encoder_index_; }
    void SetEncoderIndex(int32_t i) const noexcept { encoder_index_ = i; }

    // Fills a new, empty composite from the objects decoded between its brackets.
    virtual void DecodeContents(TCompositeData& data) = 0;
    virtual void EncodeContents(TEncoderInterface& encoder) const = 0;
    virtual char CompositeType() const noexcept = 0;
    void Encode(TEncoderInterface& encoder) const override;

    // Marks the composite as being walked by a deep operation; raises on re-entry (a cycle) and
    // when the nesting gets too deep.
    class WalkGuard {
    public:
        WalkGuard(const TSLComposite& c, const char* operation);
        ~WalkGuard();
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;

    private:
        const TSLComposite& c_;
    };

private:
    std::string name_;
    std::unique_ptr<TElmDbgInfo> dbg_;
    mutable int32_t encoder_index_ = 0;
    mutable bool walking_ = false;
};

class TSLCollection;

struct TForEachInfo {
    TSLObject* element;
    std::string name;
    int level;
    TSLCollection* owner;
    int32_t index;
};
using TForEachCallback = void (*)(const TForEachInfo& info, void* user, bool& stop);

class TSLCollection : public TSLComposite {
    TSL_CLASS(TSLCollection, TSLComposite)

    using TSLComposite::TSLComposite;
    virtual void SetCount(int32_t n) = 0;
    virtual int32_t GetCount() const = 0;
    virtual TSLObject* GetObjAtIndex(int32_t i) const = 0;
    virtual void SetObjAtIndex(int32_t i, TSLObject* obj) = 0;
    virtual void DelObjAtIndex(int32_t i) = 0;
    virtual void InsObjAtIndex(int32_t i, TSLObject* obj) = 0;
    virtual int32_t IndexOfObject(const TSLObject* obj) const = 0;
    virtual void Clear() = 0;

    void Add(TSLObject* obj) { SetObjAtIndex(GetCount(), obj); }
    // Walks the elements depth-first; setting stop ends the whole walk.
    // Answers false when the walk was stopped.
    bool ForEach(int level, TForEachCallback callback, void* user);
    // Like ForEach, but first reports the collection itself at the given level.
    bool ForEachWithSelf(int level, TForEachCallback callback, void* user);

    void AssignObject(const TSLObject* source) override;
    bool IsEqual(const TSLObject* other) const override;

protected:
    // Element i of both is equal (nil only to nil), the receiver's element asked.
    static bool ElementsEqual(const TSLCollection& a, const TSLCollection& b, int32_t i);
    virtual std::string NameAtIndexForWalk(int32_t) const { return {}; }
};

class TSLArray : public TSLCollection {
    TSL_CLASS(TSLArray, TSLCollection)

    explicit TSLArray(bool auto_release = false) : TSLCollection(auto_release) {}
    ~TSLArray() override;
    static constexpr char kTypeLetter = 'A';
    static TSLComposite* CreateEmpty() { return new TSLArray(); }
    char CompositeType() const noexcept override { return kTypeLetter; }

    void SetCount(int32_t n) override;
    int32_t GetCount() const override { return static_cast<int32_t>(items_.size()); }
    TSLObject* GetObjAtIndex(int32_t i) const override;
    void SetObjAtIndex(int32_t i, TSLObject* obj) override;
    void DelObjAtIndex(int32_t i) override;
    void InsObjAtIndex(int32_t i, TSLObject* obj) override;
    int32_t IndexOfObject(const TSLObject* obj) const override;
    void Clear() override;

    Ref<TSLObject> CopyObject() const override;
    void DecodeContents(TCompositeData& data) override;
    void EncodeContents(TEncoderInterface& encoder) const override;

    // Every change of the array advances the binding epoch (for dictionary stacks).
    void SetTracksBindings(bool b) noexcept { tracks_bindings_ = b; }

    // Unchecked access in array order, for code that has checked the range.
    TSLObject* At(int32_t i) const noexcept { return items_[static_cast<size_t>(i)]; }
    // GetCount without the virtual call.
    int32_t Size() const noexcept { return static_cast<int32_t>(items_.size()); }
    void Reserve(int32_t n) { items_.reserve(static_cast<size_t>(n)); }

protected:
    // Array-order primitives shared with TSLStack.
    void StoreAt(size_t pos, TSLObject* obj);
    void InsertAt(size_t pos, TSLObject* obj);
    void EraseAt(size_t pos);
    void Append(TSLObject* obj) {
        Changed();
        items_.push_back(obj);
        if (obj) obj->Retain();
    }
    // Deep copies of this array's name and elements into an empty target.
    void CopyInto(TSLArray& target) const;
    void Changed() noexcept {
        if (tracks_bindings_) ++detail::g_binding_epoch;
    }
    std::vector<TSLObject*> items_;
    bool tracks_bindings_ = false;
};

class TSLBlock : public TSLArray {
    TSL_EXECUTABLE_CLASS(TSLBlock, TSLArray)

    explicit TSLBlock(bool auto_release = false) : TSLArray(auto_release) { SetRunsWhenNamed(); }
    static constexpr char kTypeLetter = 'B';
    static TSLComposite* CreateEmpty() { return new TSLBlock(); }
    char CompositeType() const noexcept override { return kTypeLetter; }
    bool GetExecutable() const override { return executable_; }
    void SetExecutable(bool flag) override { executable_ = flag; }
    // Runs the block: its tokenizer goes on the context's execution stack.
    void Execute(TSLContext& context) override;

private:
    bool executable_ = false;
};

// Element 0: the parameter names; the last element: the result names; between them the body.
class TSLProcedure : public TSLBlock {
    TSL_CLASS(TSLProcedure, TSLBlock)

    explicit TSLProcedure(bool auto_release = false) : TSLBlock(auto_release) {}
    static constexpr char kTypeLetter = 'P';
    static TSLComposite* CreateEmpty() { return new TSLProcedure(); }
    char CompositeType() const noexcept override { return kTypeLetter; }
    bool GetExecutable() const override { return proc_executable_; }
    void SetExecutable(bool flag) override { proc_executable_ = flag; }
    void Execute(TSLContext& context) override;

private:
    bool proc_executable_ = false;
};

// An array addressed from its top: index 0 is the element pushed last.
class TSLStack final : public TSLArray {
    TSL_CLASS(TSLStack, TSLArray)

    explicit TSLStack(bool auto_release = false) : TSLArray(auto_release) {}
    static constexpr char kTypeLetter = 'S';
    static TSLComposite* CreateEmpty() { return new TSLStack(); }
    char CompositeType() const noexcept override { return kTypeLetter; }

    TSLObject* GetObjAtIndex(int32_t i) const override;
    void SetObjAtIndex(int32_t i, TSLObject* obj) override;
    void DelObjAtIndex(int32_t i) override;
    void InsObjAtIndex(int32_t i, TSLObject* obj) override;
    int32_t IndexOfObject(const TSLObject* obj) const override;
    Ref<TSLObject> CopyObject() const override;

    void Push(TSLObject* obj) { Append(obj); }
    // Exchanges the two top objects (checked before).
    void SwapTopTwo() noexcept {
        Changed();
        std::swap(items_[items_.size() - 1], items_[items_.size() - 2]);
    }
    // Push for an object whose reference the caller hands over (released when the push fails).
    void PushAdopted(TSLObject* obj) {
        Changed();
        try {
            items_.push_back(obj);
        } catch (...) {
            if (obj) obj->ReleaseQuietly();
            throw;
        }
    }
    // Removes the top. With keep it answers the top, auto-released, valid until the pool drains.
    TSLObject* Pop(bool keep) {
        if (keep) return PopKept();
        Drop();
        return nullptr;
    }
    // Removes the top and releases it.
    void Drop() {
        if (items_.empty()) [[unlikely]]
            ThrowEmptyPop();
        TSLObject* top = items_.back();
        items_.pop_back();
        Changed();
        if (top) top->ReleaseQuietly();
    }
    // Removes the top and hands its reference to the caller.
    Ref<TSLObject> PopRef() {
        if (items_.empty()) [[unlikely]]
            ThrowEmptyPop();
        TSLObject* top = items_.back();
        items_.pop_back();
        Changed();
        return Ref<TSLObject>::Adopt(top);
    }
    TSLObject* Top() const noexcept { return items_.empty() ? nullptr : items_.back(); }
    // Puts obj at depth i (checked before) in place of what is there, without counting either:
    // for an object that took the place of the old one in its memory (Reincarnate).
    void SetAtUncounted(int32_t i, TSLObject* obj) noexcept { items_[items_.size() - 1 - static_cast<size_t>(i)] = obj; }
    // GetObjAtIndex without the virtual call: the object at depth i (0 = top), checked.
    TSLObject* PeekAt(int32_t i) const {
        if (i < 0 || i >= Size()) [[unlikely]]
            ThrowNoObjectAt(i);
        return items_[items_.size() - 1 - static_cast<size_t>(i)];
    }

private:
    [[noreturn]] void ThrowNoObjectAt(int32_t i) const;
    [[noreturn]] void ThrowEmptyPop() const;
    TSLObject* PopKept();
};

class TSLNamedCollection : public TSLCollection {
    TSL_CLASS(TSLNamedCollection, TSLCollection)

    using TSLCollection::TSLCollection;
    void SetCount(int32_t n) override;
    void SetObjAtIndex(int32_t i, TSLObject* obj) override;
    void DelObjAtIndex(int32_t i) override;
    void InsObjAtIndex(int32_t i, TSLObject* obj) override;

    virtual TSLObject* GetObjWithName(std::string_view name) const = 0;
    virtual void SetObjWithName(std::string_view name, TSLObject* obj) = 0;
    virtual void RemoveObject(std::string_view name) = 0;
    virtual const std::string& GetNameAtIndex(int32_t i) const = 0;
    virtual bool HasName(std::string_view name) const = 0;
    virtual int32_t IndexOfName(std::string_view name) const = 0;

    // Raises "%s.AddObject: object with name '%s' already exists" for a known name.
    void AddObject(std::string_view name, TSLObject* obj);
    // That failure, for a collection of the class named class_name.
    [[noreturn]] static void ThrowAlreadyAdded(const char* class_name, std::string_view name);
    // Raises "%s.RemoveObject: object with name '%s' not found" for an unknown name.
    void RemoveObjectChecked(std::string_view name);

    void AssignObject(const TSLObject* source) override;
    bool IsEqual(const TSLObject* other) const override;

protected:
    std::string NameAtIndexForWalk(int32_t i) const override { return GetNameAtIndex(i); }
};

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

class TSLRecord : public TSLNamedCollection {
    TSL_CLASS(TSLRecord, TSLNamedCollection)

    explicit TSLRecord(bool auto_release = false) : TSLNamedCollection(auto_release) {}
    // A record of the type, each value a copy of the type's default.
    explicit TSLRecord(TSLDictionary* type, bool auto_release = false);
    ~TSLRecord() override;
    static constexpr char kTypeLetter = 'R';
    static TSLComposite* CreateEmpty() { return new TSLRecord(); }
    char CompositeType() const noexcept override { return kTypeLetter; }

    const std::string& GetName() const noexcept override;
    TSLDictionary* Type() const noexcept { return type_; }
    TSLArray* Values() const noexcept { return values_; }

    int32_t GetCount() const override;
    TSLObject* GetObjAtIndex(int32_t i) const override;
    int32_t IndexOfObject(const TSLObject* obj) const override;
    void Clear() override;

    TSLObject* GetObjWithName(std::string_view name) const override;
    void SetObjWithName(std::string_view name, TSLObject* obj) override;
    void RemoveObject(std::string_view name) override;
    const std::string& GetNameAtIndex(int32_t i) const override;
    bool HasName(std::string_view name) const override;
    int32_t IndexOfName(std::string_view name) const override;

    Ref<TSLObject> CopyObject() const override;
    // Takes the source record's type and copies of its values.
    void AssignObject(const TSLObject* source) override;
    void DecodeContents(TCompositeData& data) override;
    void EncodeContents(TEncoderInterface& encoder) const override;

private:
    int32_t CheckedIndex(std::string_view name) const;
    TSLDictionary* type_ = nullptr;
    TSLArray* values_ = nullptr;
};

}  // namespace tarvik::script
