// The program registry: loading, saving and path lookups in a configuration dictionary.
#include "app/program_registry.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "script/storage/storage_manager.h"

namespace tarvik::app {

using namespace tarvik::script;

// The root is never null from construction on.
TProgramRegistry::TProgramRegistry() : root_(New<TSLDictionary>()) {}

void TProgramRegistry::Load(const std::string& storage_name) {
    // The old root is emptied in place before the read, so anything still holding that dictionary
    // sees it empty, and a storage error thrown below leaves the registry empty.
    root_->Clear();
    Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(storage_name);
    if (auto* dict = TryCast<TSLDictionary>(storage->GetData())) root_ = dict;
}

void TProgramRegistry::Save(const std::string& storage_name) {
    Ref<TSLStorageObject> storage = CurrentStorageManager().CreateObject(storage_name);
    storage->SetData(root_.get());
    storage->Write();
}

// Walks each component up to the last backslash. Example: "A\B\C" finds A in the root, then B in
// A, and answers B with last "C"; a path without a backslash answers the root with the whole path
// as last.
TSLDictionary* TProgramRegistry::Parent(std::string_view path, std::string_view& last) const {
    TSLDictionary* current = root_.get();
    std::string_view rest = path;
    for (size_t cut = rest.find('\\'); cut != std::string_view::npos; cut = rest.find('\\')) {
        TSLObject* next = current->Find(rest.substr(0, cut));
        if (!next) throw Exception(Format("%s: key %s not found", kClassName, path));
        // Cast raises the type error when an intermediate component is not a dictionary.
        current = Cast<TSLDictionary>(next);
        rest.remove_prefix(cut + 1);
    }
    last = rest;
    return current;
}

TSLObject* TProgramRegistry::GetObject(std::string_view path) const {
    std::string_view last;
    TSLDictionary* parent = Parent(path, last);
    return parent->GetObjWithName(last);
}

TSLDictionary* TProgramRegistry::GetDirKey(std::string_view path) const {
    std::string_view last;
    // Find rather than GetObjWithName, so a missing last key and a non-dictionary both give this
    // method's own message.
    auto* dict = TryCast<TSLDictionary>(Parent(path, last)->Find(last));
    if (!dict) throw Exception(Format("%s.GetDirKey: key %s not found", kClassName, path));
    return dict;
}

void TProgramRegistry::SetInteger(std::string_view path, int64_t value) {
    // Cast raises when the object has another type; the existing object is changed in place, never
    // replaced.
    Cast<TSLLongint>(GetObject(path))->SetValue(value);
}

void TProgramRegistry::SetString(std::string_view path, std::string_view text) {
    Cast<TSLString>(GetObject(path))->SetText(std::string(text));
}

}  // namespace tarvik::app
