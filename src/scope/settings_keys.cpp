// Typed, optional access to the keys of settings dictionaries.
#include "scope/settings_keys.h"

#include <cmath>
#include <limits>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "units/description_keys.h"

namespace tarvik::scope {

using namespace tarvik::script;

namespace {

// The object under the key, nullptr when the key is absent.
TSLObject* Lookup(const TSLNamedCollection& d, std::string_view key) {
    // Dictionaries are searched with Find; any other named collection is checked with HasName
    // before GetObjWithName, so an absent key yields nullptr.
    if (const auto* dict = TryCast<TSLDictionary>(&d)) return dict->Find(key);
    return d.HasName(key) ? d.GetObjWithName(key) : nullptr;
}

template <typename T>
T* Typed(const TSLNamedCollection& d, std::string_view key) {
    // An absent key returns nullptr so the reader leaves its field as it was; a present object of
    // another class raises through ThrowKeyCast, naming the key.
    TSLObject* o = Lookup(d, key);
    if (!o) return nullptr;
    T* typed = TryCast<T>(o);
    if (!typed) units::ThrowKeyCast(key);
    return typed;
}

}  // namespace

void ReadKey(const TSLNamedCollection& d, std::string_view key, int32_t& field) {
    const TSLNumber* n = Typed<TSLNumber>(d, key);
    if (!n) return;
    double value = 0.0;
    // An integer object is range-checked on its exact 64-bit value, without passing through
    // double: 3000000000 raises, 2147483647 is stored.
    if (const auto* i = TryCast<TSLLongint>(n)) {
        if (i->Value() < std::numeric_limits<int32_t>::min() || i->Value() > std::numeric_limits<int32_t>::max())
            throw Exception(Format("Value out of range: key '%s'", key));
        field = static_cast<int32_t>(i->Value());
        return;
    }
    // A real is rounded with nearbyint in the current rounding mode (ties to even by default, so
    // 2.5 gives 2); the negated comparison also sends NaN to the error.
    value = std::nearbyint(n->GetDouble());
    if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
        throw Exception(Format("Value out of range: key '%s'", key));
    field = static_cast<int32_t>(value);
}

void ReadKey(const TSLNamedCollection& d, std::string_view key, double& field) {
    // Any number class is accepted, an integer 3 reads as 3.0.
    if (const TSLNumber* n = Typed<TSLNumber>(d, key)) field = n->GetDouble();
}

void ReadKey(const TSLNamedCollection& d, std::string_view key, bool& field) {
    if (const TSLBoolean* b = Typed<TSLBoolean>(d, key)) field = b->Value();
}

void ReadKey(const TSLNamedCollection& d, std::string_view key, std::string& field) {
    if (const TSLString* s = Typed<TSLString>(d, key)) field = s->Text();
}

const TSLNamedCollection* ReadRecordKey(const TSLNamedCollection& d, std::string_view key) {
    return Typed<TSLNamedCollection>(d, key);
}

const TSLArray* ReadArrayKey(const TSLNamedCollection& d, std::string_view key) { return Typed<TSLArray>(d, key); }

const TSLNamedCollection& RecordAt(const TSLArray& a, int32_t i, std::string_view key) {
    return units::DescriptionRecordAt(a, i, key);
}

namespace {

// Changes a value of class T in place, else puts a new one under the key.
template <typename T, typename V>
void Store(TSLDictionary& d, std::string_view key, V value) {
    // An existing object of class T is updated in place, so the key keeps its place and anything
    // holding that object sees the new value; otherwise Replace sets a new object.
    if (T* existing = TryCast<T>(d.Find(key))) {
        existing->SetValue(value);
        return;
    }
    Ref<T> fresh = New<T>(value);
    d.Replace(key, fresh.get());
}

}  // namespace

// The int32_t is widened to int64_t, so the key is stored as a TSLLongint.
void WriteKey(TSLDictionary& d, std::string_view key, int32_t value) { Store<TSLLongint>(d, key, int64_t{value}); }
void WriteKey(TSLDictionary& d, std::string_view key, double value) { Store<TSLDouble>(d, key, value); }
void WriteKey(TSLDictionary& d, std::string_view key, bool value) { Store<TSLBoolean>(d, key, value); }
// The same in-place-or-replace rule as Store, with a string updated through SetText.
void WriteKey(TSLDictionary& d, std::string_view key, const std::string& value) {
    if (TSLString* existing = TryCast<TSLString>(d.Find(key))) {
        existing->SetText(value);
        return;
    }
    Ref<TSLString> fresh = New<TSLString>(value);
    d.Replace(key, fresh.get());
}
// Without this overload a string literal would pick the bool overload, since pointer-to-bool is a
// standard conversion preferred over constructing std::string.
void WriteKey(TSLDictionary& d, std::string_view key, const char* value) { WriteKey(d, key, std::string(value)); }

// Cuts by bytes: a 40-byte text keeps its first 31, shorter text comes back unchanged.
std::string ShortString(std::string text) {
    if (text.size() > kMaxVarUnitLength) text.resize(kMaxVarUnitLength);
    return text;
}

}  // namespace tarvik::scope
