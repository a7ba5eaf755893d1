// TSLRecord: a fixed set of named fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/objects/composite.h"

namespace tarvik::script {

class TSLArray;
class TSLDictionary;

// A record whose field names, count and defaults come from a type dictionary that it shares with
// other records of that type. Its values sit in a separate array at the same indices.
class TSLRecord : public TSLNamedCollection {
    TSL_CLASS(TSLRecord, TSLNamedCollection)

    explicit TSLRecord(bool auto_release = false) : TSLNamedCollection(auto_release) {}
    // A record of the type, each value a copy of the type's default.
    explicit TSLRecord(TSLDictionary* type, bool auto_release = false);
    ~TSLRecord() override;
    static constexpr char kTypeLetter = 'R';
    // A record without type or values, for DecodeContents to fill.
    static TSLComposite* CreateEmpty() { return new TSLRecord(); }
    char CompositeType() const noexcept override { return kTypeLetter; }

    const std::string& GetName() const noexcept override;
    // Borrowed pointer, not retained: a caller that keeps it must retain it.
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
    // Retained. It is null only for a record made without a type.
    TSLDictionary* type_ = nullptr;
    // Retained. Entry i holds the value of the type's name i.
    TSLArray* values_ = nullptr;
};

}  // namespace tarvik::script
