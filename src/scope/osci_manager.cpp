// The oscilloscope manager's default dictionary and view factory slots.
#include "scope/osci_manager.h"

#include "debuglog/debug_manager.h"

namespace tarvik::scope {

using namespace tarvik::script;

namespace {
// Keeps a CopyObject copy of the section's "DefaultSettings" dictionary, or a new empty
// dictionary, and NewOscilloscopeSettings copies it again on every call, so no oscilloscope shares
// the stored default.
Ref<TSLDictionary> CopyOf(const TSLDictionary& d) {
    Ref<TSLObject> copy = d.CopyObject();
    return Ref<TSLDictionary>(Cast<TSLDictionary>(copy.get()));
}
}  // namespace

TOsciManager::TOsciManager(const TSLNamedCollection* section, std::vector<std::string>* warnings) {
    TSLObject* found = section && section->HasName("DefaultSettings") ? section->GetObjWithName("DefaultSettings") : nullptr;
    if (const auto* d = TryCast<TSLDictionary>(found)) {
        default_ = CopyOf(*d);
        return;
    }
    default_ = New<TSLDictionary>();
    // A warning is given only when the key exists but holds another kind of object; a missing
    // section or key falls back without one.
    if (found) {
        const std::string text = "Oscilloscope: DefaultSettings is not a dictionary; the defaults are used";
        debuglog::LogWarning(text);
        if (warnings) warnings->push_back(text);
    }
}

Ref<TSLDictionary> TOsciManager::NewOscilloscopeSettings() const { return CopyOf(*default_); }

}  // namespace tarvik::scope
