// TSLRecord: values laid out by a type dictionary of names and defaults.
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/objects/record.h"

namespace tarvik::script {

namespace {
// A static so that GetName can return a reference that stays valid after the call when the record
// has no type.
const std::string kNoName;
}

// The type must not be null: it is read without a check. The values array gets one entry per name
// of the type, each a fresh copy of that name's default, or null where the default is null.
TSLRecord::TSLRecord(TSLDictionary* type, bool auto_release) : TSLNamedCollection(auto_release) {
    Ref<TSLArray> values = New<TSLArray>();
    values->Reserve(type->GetCount());
    for (int32_t i = 0; i < type->GetCount(); ++i) {
        TSLObject* def = type->GetObjAtIndex(i);
        Ref<TSLObject> copy = def ? def->CopyObject() : nullptr;
        values->Add(copy.get());
    }
    // The type is retained only after every copy succeeded, so a throw while copying leaves its
    // count untouched and the Ref releases the partly filled array.
    type->Retain();
    type_ = type;
    // Detach moves the array's retain from the Ref into values_, and the destructor gives it back.
    values_ = values.Detach();
}

TSLRecord::~TSLRecord() {
    if (values_) values_->ReleaseQuietly();
    if (type_) type_->ReleaseQuietly();
}

const std::string& TSLRecord::GetName() const noexcept { return type_ ? type_->GetName() : kNoName; }

// A record without a type has no fields. Otherwise the type's count also bounds values_, which
// holds one entry per name.
int32_t TSLRecord::GetCount() const { return type_ ? type_->GetCount() : 0; }

const std::string& TSLRecord::GetNameAtIndex(int32_t i) const {
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.GetNameAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    return type_->GetNameAtIndex(i);
}

TSLObject* TSLRecord::GetObjAtIndex(int32_t i) const {
    if (i < 0 || i >= GetCount())
        throw Exception(Format("%s.GetObjAtIndex: index (%d) out of bounds (%d)", ClassName(), i, GetCount()));
    return values_->GetObjAtIndex(i);
}

int32_t TSLRecord::IndexOfObject(const TSLObject* obj) const { return values_ ? values_->IndexOfObject(obj) : -1; }

bool TSLRecord::HasName(std::string_view name) const { return type_ && type_->HasName(name); }
int32_t TSLRecord::IndexOfName(std::string_view name) const { return type_ ? type_->IndexOfName(name) : -1; }

// Shared by the get, set and remove by name, so all three report a missing name with the
// GetObjWithName message.
int32_t TSLRecord::CheckedIndex(std::string_view name) const {
    int32_t i = IndexOfName(name);
    if (i < 0) throw Exception(Format("%s.GetObjWithName: object with name '%s' not found", ClassName(), name));
    return i;
}

TSLObject* TSLRecord::GetObjWithName(std::string_view name) const { return values_->GetObjAtIndex(CheckedIndex(name)); }
void TSLRecord::SetObjWithName(std::string_view name, TSLObject* obj) { values_->SetObjAtIndex(CheckedIndex(name), obj); }
// The fields are fixed by the type, so removing only clears the value to null. For example, a
// record of 3 names still counts 3 afterwards.
void TSLRecord::RemoveObject(std::string_view name) { values_->SetObjAtIndex(CheckedIndex(name), nullptr); }

// Each value goes back to a fresh copy of its default. Without a type there is nothing to reset.
void TSLRecord::Clear() {
    if (!type_) return;
    for (int32_t i = 0; i < type_->GetCount(); ++i) {
        TSLObject* def = type_->GetObjAtIndex(i);
        Ref<TSLObject> copy = def ? def->CopyObject() : nullptr;
        values_->SetObjAtIndex(i, copy.get());
    }
}

Ref<TSLObject> TSLRecord::CopyObject() const {
    WalkGuard guard(*this, "CopyObject");
    if (!type_) return New<TSLRecord>();
    // The copy shares the type dictionary and starts with copies of its defaults. The loop then
    // replaces each of them with a deep copy of this record's current value.
    Ref<TSLRecord> copy = New<TSLRecord>(type_);
    for (int32_t i = 0; i < GetCount(); ++i) {
        TSLObject* v = values_->GetObjAtIndex(i);
        Ref<TSLObject> c = v ? v->CopyObject() : nullptr;
        copy->values_->SetObjAtIndex(i, c.get());
    }
    return copy;
}

void TSLRecord::AssignObject(const TSLObject* source) {
    const TSLRecord* src = Cast<TSLRecord>(source);
    if (src == this) return;
    Ref<TSLArray> values = New<TSLArray>();
    if (src->values_) {
        WalkGuard guard(*src, "AssignObject");
        values->Reserve(src->values_->GetCount());
        for (int32_t i = 0; i < src->values_->GetCount(); ++i) {
            TSLObject* v = src->values_->At(i);
            Ref<TSLObject> copy = v ? v->CopyObject() : nullptr;
            values->Add(copy.get());
        }
    }
    // The new parts are complete before the old ones go, so a failure changes nothing.
    if (src->type_) src->type_->Retain();
    // The source's type is retained before the old type is released. When both records share one
    // type, releasing it first could destroy it.
    if (type_) type_->ReleaseQuietly();
    type_ = src->type_;
    if (values_) values_->ReleaseQuietly();
    values_ = values.Detach();
    // The qualified call reads the composite's own name, not the type's name that
    // TSLRecord::GetName returns.
    SetName(src->TSLComposite::GetName());
}

void TSLRecord::DecodeContents(TCompositeData& data) {
    TSLDictionary* type = Cast<TSLDictionary>(data.GetCount() > 0 ? data.ItemAt(0) : nullptr);
    TSLArray* values = Cast<TSLArray>(data.GetCount() > 1 ? data.ItemAt(1) : nullptr);
    // The count check comes before any retain or store, so a mismatch leaves the record as it was.
    // The decoded array is adopted as it is, not copied.
    if (values->GetCount() != type->GetCount())
        throw Exception(Format("%s.DecodeContents: %d values for %d names", ClassName(), values->GetCount(), type->GetCount()));
    type->Retain();
    values->Retain();
    type_ = type;
    values_ = values;
}

// Type first, then values: the same order DecodeContents reads as items 0 and 1.
void TSLRecord::EncodeContents(TEncoderInterface& encoder) const {
    encoder.PutObject(type_);
    encoder.PutObject(values_);
}

}  // namespace tarvik::script
