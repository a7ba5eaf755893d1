// TProgramRegistry: one configuration dictionary read from and written to a storage name, with
// path access ("Section\Key") to its entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::app {

class TProgramRegistry {
public:
    static constexpr const char* kClassName = "TProgramRegistry";

    // An empty root dictionary.
    TProgramRegistry();

    // Empties the root, then reads the object stored under the name; a dictionary becomes the
    // root, anything else leaves the registry empty. Storage errors propagate.
    void Load(const std::string& storage_name);
    // Writes the root under the name in the text notation (the file is replaced atomically).
    void Save(const std::string& storage_name);

    // The object at a backslash path. A missing intermediate component raises
    // "TProgramRegistry: key <path> not found"; an intermediate non-dictionary raises the type
    // error; a missing last component raises the dictionary's "no object named" error.
    script::TSLObject* GetObject(std::string_view path) const;
    // As GetObject, but the object must be a dictionary; a missing or other last object raises
    // "TProgramRegistry.GetDirKey: key <path> not found".
    script::TSLDictionary* GetDirKey(std::string_view path) const;
    // Replace the value of an existing integer or string object; neither creates a key.
    void SetInteger(std::string_view path, int64_t value);
    void SetString(std::string_view path, std::string_view text);

    script::TSLDictionary& Root() const noexcept { return *root_; }

private:
    // The dictionary holding the last component, and that component.
    script::TSLDictionary* Parent(std::string_view path, std::string_view& last) const;
    script::Ref<script::TSLDictionary> root_;
};

}  // namespace tarvik::app
