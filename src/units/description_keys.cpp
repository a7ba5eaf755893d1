// Typed reading of description records with errors that name the key.
#include "units/description_keys.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object.h"

namespace tarvik::units {

using namespace tarvik::script;

void ThrowKeyCast(std::string_view key) {
    throw Exception(Format("Invalid class typecast: key '%s'", key));
}

namespace {

// TryCast yields null for a value of another kind, which becomes the cast error naming the key.
// The result is a reference to the object the record holds.
template <typename T>
T& Typed(const TSLNamedCollection& record, std::string_view key) {
    T* value = TryCast<T>(record.GetObjWithName(key));
    if (!value) ThrowKeyCast(key);
    return *value;
}

}  // namespace

// Value() keeps the full 64-bit range; any narrowing is up to the caller.
int64_t DescriptionInt(const TSLNamedCollection& record, std::string_view key) { return Typed<TSLLongint>(record, key).Value(); }

double DescriptionReal(const TSLNamedCollection& record, std::string_view key) {
    return Typed<TSLNumber>(record, key).GetDouble();
}

const std::string& DescriptionStr(const TSLNamedCollection& record, std::string_view key) {
    return Typed<TSLString>(record, key).Text();
}

TSLDictionary& DescriptionDict(const TSLNamedCollection& record, std::string_view key) { return Typed<TSLDictionary>(record, key); }

TSLArray& DescriptionArray(const TSLNamedCollection& record, std::string_view key) { return Typed<TSLArray>(record, key); }

TSLNamedCollection& DescriptionRecordAt(const TSLArray& array, int32_t index, std::string_view what) {
    TSLNamedCollection* record = TryCast<TSLNamedCollection>(array.GetObjAtIndex(index));
    // The error names the array and index: what "Ports" with index 2 gives "Invalid class
    // typecast: key 'Ports[2]'".
    if (!record) ThrowKeyCast(Format("%s[%d]", what, index));
    return *record;
}

}  // namespace tarvik::units
