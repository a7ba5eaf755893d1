// TSLArray and the arrays with a purpose of their own: TSLBlock, TSLProcedure and TSLStack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/objects/composite.h"

namespace tarvik::script {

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

}  // namespace tarvik::script
