// The typed helpers over collections.
#include "script/objects/typed_access.h"

namespace tarvik::script {
namespace {

// Reuses an existing element of class T by calling SetValue on it. A missing name, or an element
// of another class, leads to a new T that SetObjWithName stores under the name, replacing any
// element already there.
template <typename T, typename V>
void SetNamed(TSLNamedCollection& c, std::string_view name, V value) {
    if (c.HasName(name)) {
        if (T* existing = TryCast<T>(c.GetObjWithName(name))) {
            existing->SetValue(value);
            return;
        }
    }
    // The handle frees the new element when the store fails.
    Ref<T> fresh = New<T>(value);
    c.SetObjWithName(name, fresh.get());
}

}  // namespace

// Goes through Cast rather than TryCast, so an element of another class is not passed over quietly
// the way the setters pass over it.
const std::string& GetStr(const TSLCollection& c, int32_t index) { return Cast<TSLString>(c.GetObjAtIndex(index))->Text(); }
const std::string& GetStr(const TSLNamedCollection& c, std::string_view name) {
    return Cast<TSLString>(c.GetObjWithName(name))->Text();
}

void SetStr(TSLCollection& c, int32_t index, std::string_view text) {
    // The bounds check keeps GetObjAtIndex away from an index outside the collection. An
    // out-of-range index goes straight to SetObjAtIndex, which decides what such an index means.
    if (index >= 0 && index < c.GetCount()) {
        if (TSLString* s = TryCast<TSLString>(c.GetObjAtIndex(index))) {
            s->SetText(std::string(text));
            return;
        }
    }
    // Reached when the index is out of range or the element there is not a TSLString; the new
    // string takes that index in place of whatever was stored.
    Ref<TSLString> fresh = New<TSLString>(std::string(text));
    c.SetObjAtIndex(index, fresh.get());
}

void SetStr(TSLNamedCollection& c, std::string_view name, std::string_view text) {
    if (c.HasName(name)) {
        if (TSLString* s = TryCast<TSLString>(c.GetObjWithName(name))) {
            s->SetText(std::string(text));
            return;
        }
    }
    Ref<TSLString> fresh = New<TSLString>(std::string(text));
    c.SetObjWithName(name, fresh.get());
}

int64_t GetInt(const TSLCollection& c, int32_t index) { return Cast<TSLLongint>(c.GetObjAtIndex(index))->Value(); }
int64_t GetInt(const TSLNamedCollection& c, std::string_view name) { return Cast<TSLLongint>(c.GetObjWithName(name))->Value(); }
// Integers, reals and booleans can only be set by name: there is no index form of these setters.
void SetInt(TSLNamedCollection& c, std::string_view name, int64_t value) { SetNamed<TSLLongint>(c, name, value); }

double GetReal(const TSLCollection& c, int32_t index) { return Cast<TSLDouble>(c.GetObjAtIndex(index))->Value(); }
double GetReal(const TSLNamedCollection& c, std::string_view name) { return Cast<TSLDouble>(c.GetObjWithName(name))->Value(); }
void SetReal(TSLNamedCollection& c, std::string_view name, double value) { SetNamed<TSLDouble>(c, name, value); }

bool GetBool(const TSLNamedCollection& c, std::string_view name) { return Cast<TSLBoolean>(c.GetObjWithName(name))->Value(); }
void SetBool(TSLNamedCollection& c, std::string_view name, bool value) { SetNamed<TSLBoolean>(c, name, value); }

}  // namespace tarvik::script
