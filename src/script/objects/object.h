// TSLObject, the root of all script objects, and the leaf value classes: numbers, strings,
// booleans and names.
//
// Every object answers its class through GetClass(); messages quote that class name, so the
// names are part of what users see. Leaves own their optional debug information.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/text_format.h"
#include "script/objects/dbginfo.h"
#include "script/objects/object_spares.h"
#include "script/objects/refobj.h"

namespace tarvik::script {

class TSLObject;
class TSLContext;

// How objects write themselves in the notation (the encoder implements it).
class TEncoderInterface {
public:
    virtual ~TEncoderInterface() = default;
    virtual void PutInteger(int64_t value) = 0;
    virtual void PutReal(double value) = 0;
    virtual void PutString(std::string_view text) = 0;
    virtual void PutBoolean(bool value) = 0;
    virtual void PutIdent(std::string_view name, bool executable) = 0;
    virtual void PutObject(const TSLObject* obj) = 0;
};

class TSLObject : public TRefObj {
    TSL_CLASS(TSLObject, TRefObj)

    using TRefObj::TRefObj;

    virtual bool GetExecutable() const { return false; }
    virtual void SetExecutable(bool flag);
    [[noreturn]] virtual void MethodNotImplemented(std::string_view operation) const;
    virtual void Encode(TEncoderInterface& encoder) const;
    virtual void AssignObject(const TSLObject* source);
    // A new deep copy, held by the handle.
    virtual Ref<TSLObject> CopyObject() const;
    // Value equality; answers false for a foreign class.
    virtual bool IsEqual(const TSLObject* other) const;
    virtual void Execute(TSLContext& context);
    // The object's own debug information, or nullptr.
    virtual TDbgInfo* GetDbgInfo() const noexcept { return nullptr; }
};

// Casts to T or raises "Invalid class typecast".
template <typename T>
T* Cast(TSLObject* obj);
template <typename T>
const T* Cast(const TSLObject* obj);
template <typename T>
T* TryCast(TSLObject* obj) noexcept {
    return obj && obj->Is<T>() ? static_cast<T*>(obj) : nullptr;
}
template <typename T>
const T* TryCast(const TSLObject* obj) noexcept {
    return obj && obj->Is<T>() ? static_cast<const T*>(obj) : nullptr;
}
[[noreturn]] void ThrowInvalidCast();
template <typename T>
T* Cast(TSLObject* obj) {
    if (!obj || !obj->Is<T>()) ThrowInvalidCast();
    return static_cast<T*>(obj);
}
template <typename T>
const T* Cast(const TSLObject* obj) {
    if (!obj || !obj->Is<T>()) ThrowInvalidCast();
    return static_cast<const T*>(obj);
}

// Leaves carry an optional, owned debug-information record.
class TSLLeaf : public TSLObject {
    TSL_CLASS(TSLLeaf, TSLObject)

    using TSLObject::TSLObject;
    TDbgInfo* GetDbgInfo() const noexcept override { return dbg_.get(); }
    void SetDbgInfo(std::unique_ptr<TElmDbgInfo> info) noexcept {
        dbg_ = std::move(info);
        SetCarriesDbgInfo(dbg_ != nullptr);
    }
    // GetDbgInfo() != nullptr without the virtual call.
    bool HasDbgInfo() const noexcept { return CarriesDbgInfo(); }

private:
    std::unique_ptr<TElmDbgInfo> dbg_;
};

class TSLNumber : public TSLLeaf {
    TSL_CLASS(TSLNumber, TSLLeaf)

    using TSLLeaf::TSLLeaf;
    virtual int64_t GetInt64() const = 0;
    virtual void SetInt64(int64_t v) = 0;
    virtual double GetDouble() const = 0;
    virtual void SetDouble(double x) = 0;
    virtual std::string GetString() const = 0;
    virtual void SetString(std::string_view s) = 0;
    virtual bool GetBoolean() const = 0;
    virtual void SetBoolean(bool b) = 0;
};

class TSLLongint final : public TSLNumber {
    TSL_CLASS(TSLLongint, TSLNumber)
    static constexpr TObjKind kKind = TObjKind::Longint;
    static TSLLongint* TakeSpare() noexcept { return detail::TakeSpare<TSLLongint>(); }

    explicit TSLLongint(int64_t value = 0, bool auto_release = false) : TSLNumber(auto_release), value_(value) {
        SetKind(kKind);
    }
    int64_t Value() const noexcept { return value_; }
    void SetValue(int64_t v) noexcept { value_ = v; }

    void Encode(TEncoderInterface& encoder) const override;
    void AssignObject(const TSLObject* source) override;
    Ref<TSLObject> CopyObject() const override;
    bool IsEqual(const TSLObject* other) const override;

    int64_t GetInt64() const override { return value_; }
    void SetInt64(int64_t v) override { value_ = v; }
    double GetDouble() const override { return static_cast<double>(value_); }
    void SetDouble(double x) override;
    std::string GetString() const override;
    void SetString(std::string_view s) override;
    bool GetBoolean() const override { return value_ != 0; }
    void SetBoolean(bool b) override { value_ = b ? -1 : 0; }

private:
    int64_t value_;
};

class TSLDouble final : public TSLNumber {
    TSL_CLASS(TSLDouble, TSLNumber)
    static constexpr TObjKind kKind = TObjKind::Double;
    static TSLDouble* TakeSpare() noexcept { return detail::TakeSpare<TSLDouble>(); }

    explicit TSLDouble(double value = 0.0, bool auto_release = false) : TSLNumber(auto_release), value_(value) {
        SetKind(kKind);
    }
    double Value() const noexcept { return value_; }
    void SetValue(double v) noexcept { value_ = v; }

    void Encode(TEncoderInterface& encoder) const override;
    void AssignObject(const TSLObject* source) override;
    Ref<TSLObject> CopyObject() const override;
    bool IsEqual(const TSLObject* other) const override;

    int64_t GetInt64() const override;
    void SetInt64(int64_t v) override { value_ = static_cast<double>(v); }
    double GetDouble() const override { return value_; }
    void SetDouble(double x) override { value_ = x; }
    std::string GetString() const override;
    void SetString(std::string_view s) override;
    bool GetBoolean() const override { return value_ != 0.0; }
    void SetBoolean(bool b) override { value_ = b ? 1.0 : 0.0; }

private:
    double value_;
};

class TSLString final : public TSLLeaf {
    TSL_CLASS(TSLString, TSLLeaf)
    static constexpr TObjKind kKind = TObjKind::String;

    explicit TSLString(std::string text = {}, bool auto_release = false)
        : TSLLeaf(auto_release), text_(std::move(text)) {
        SetKind(kKind);
    }
    const std::string& Text() const noexcept { return text_; }
    std::string& MutableText() noexcept { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    void Encode(TEncoderInterface& encoder) const override;
    void AssignObject(const TSLObject* source) override;
    Ref<TSLObject> CopyObject() const override;
    bool IsEqual(const TSLObject* other) const override;

private:
    std::string text_;
};

class TSLBoolean final : public TSLLeaf {
    TSL_CLASS(TSLBoolean, TSLLeaf)
    static constexpr TObjKind kKind = TObjKind::Boolean;
    static TSLBoolean* TakeSpare() noexcept { return detail::TakeSpare<TSLBoolean>(); }

    explicit TSLBoolean(bool value = false, bool auto_release = false) : TSLLeaf(auto_release), value_(value) {
        SetKind(kKind);
    }
    bool Value() const noexcept { return value_; }
    void SetValue(bool v) noexcept { value_ = v; }

    void Encode(TEncoderInterface& encoder) const override;
    void AssignObject(const TSLObject* source) override;
    Ref<TSLObject> CopyObject() const override;
    bool IsEqual(const TSLObject* other) const override;

private:
    bool value_;
};

class TSLIdent final : public TSLLeaf {
    TSL_CLASS(TSLIdent, TSLLeaf)
    static constexpr TObjKind kKind = TObjKind::Ident;

    explicit TSLIdent(std::string name = {}, bool executable = false, bool auto_release = false)
        : TSLLeaf(auto_release), name_(std::move(name)), executable_(executable) {
        SetKind(kKind);
    }
    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) {
        name_ = std::move(name);
        hashed_ = false;
        cache_ = {};
    }
    // The case-folded hash of the name, computed once: name lookup is the interpreter's hot path.
    uint32_t NameHash() const noexcept {
        if (!hashed_) {
            hash_ = FoldedHash(name_);
            simple_ = name_.find_first_of(".:") == std::string::npos;
            hashed_ = true;
        }
        return hash_;
    }
    // The name has no namespace or path separator.
    bool IsSimpleName() const noexcept {
        NameHash();
        return simple_;
    }

    // In which dictionary of a dictionary stack this name was found, valid while the binding
    // epoch holds; after that a hint that the lookup checks before searching.
    struct LookupCache {
        const void* scope = nullptr;
        uint64_t epoch = 0;
        const void* dictionary = nullptr;
        uint64_t layout = 0;  // the dictionary's layout when the index was taken
        int32_t index = -1;
        int32_t depth = -1;  // the dictionary's position in the stack (0 = bottom)
    };
    LookupCache& Cache() const noexcept { return cache_; }

    bool GetExecutable() const override { return executable_; }
    void SetExecutable(bool flag) override { executable_ = flag; }
    // GetExecutable without the virtual call.
    bool Executable() const noexcept { return executable_; }
    void Encode(TEncoderInterface& encoder) const override;
    void AssignObject(const TSLObject* source) override;
    Ref<TSLObject> CopyObject() const override;
    bool IsEqual(const TSLObject* other) const override;

private:
    std::string name_;
    bool executable_;
    mutable bool hashed_ = false;
    mutable bool simple_ = false;
    mutable uint32_t hash_ = 0;
    mutable LookupCache cache_;
};

// The kind of the objects of a class: Other unless the class is one of the final classes that
// have a kind of their own.
inline TObjKind KindOfClass(const TClassInfo& cls) noexcept {
    if (&cls == &TSLLongint::kClass) return TObjKind::Longint;
    if (&cls == &TSLDouble::kClass) return TObjKind::Double;
    if (&cls == &TSLBoolean::kClass) return TObjKind::Boolean;
    if (&cls == &TSLString::kClass) return TObjKind::String;
    if (&cls == &TSLIdent::kClass) return TObjKind::Ident;
    return TObjKind::Other;
}

// Ends the life of a number or boolean (its kind tells which) without freeing its memory, for
// the spares and Reincarnate, which make another one there.
inline void EndLeafInPlace(TRefObj* obj) noexcept {
    switch (obj->Kind()) {
        case TObjKind::Longint: static_cast<TSLLongint*>(obj)->~TSLLongint(); break;
        case TObjKind::Double: static_cast<TSLDouble*>(obj)->~TSLDouble(); break;
        default: static_cast<TSLBoolean*>(obj)->~TSLBoolean(); break;
    }
}

// Ends a dead-to-everyone number or boolean (held only by its one holder, no debug information)
// and makes a T holding value in its memory; answers the new object, retained once for that
// holder, or nullptr when obj does not qualify (then nothing happened). Cheaper than releasing one
// and making the other, and nobody can tell: the trace hook sees nothing while tracing is off.
template <typename T, typename V>
T* Reincarnate(TSLObject* obj, V value) noexcept {
    static_assert(sizeof(T) == sizeof(TSLLongint) && sizeof(T) == sizeof(TSLDouble) && sizeof(T) == sizeof(TSLBoolean),
                  "the cell is reused as it is");
    if constexpr (!detail::kSparesEnabled) return nullptr;
    if (detail::g_tracing || obj->GetRefCount() != 1 || !detail::IsSpareKind(obj->Kind()) ||
        static_cast<TSLLeaf*>(obj)->HasDbgInfo())
        return nullptr;
    detail::CellReuse::ForgetHolder(*obj);
    EndLeafInPlace(obj);
    T* fresh = ::new (static_cast<void*>(obj)) T(value);
    fresh->Retain();
    return fresh;
}

}  // namespace tarvik::script
