// The base of the composite script objects (TSLComposite, TSLCollection, TSLNamedCollection) and
// what the decoder hands them. The containers have headers of their own: array.h (arrays, blocks,
// procedures, stacks), dictionary.h, record.h.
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

#include "script/objects/object.h"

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

}  // namespace tarvik::script
