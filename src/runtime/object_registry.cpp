// The object registry: a small map, names compared exactly.
#include "runtime/object_registry.h"

#include <map>

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::runtime {
namespace {

struct Entry {
    std::string type_name;
    void* object;
};

// The map is allocated once and never deleted; std::less<> lets find take a string_view without
// building a string.
std::map<std::string, Entry, std::less<>>& Objects() {
    static auto* objects = new std::map<std::string, Entry, std::less<>>;
    return *objects;
}

}  // namespace

void RegisterObject(std::string_view name, std::string_view type_name, void* object) {
    // emplace never replaces an entry: a taken name keeps its first registration, and the call
    // raises.
    auto [it, added] = Objects().emplace(std::string(name), Entry{std::string(type_name), object});
    if (!added) throw Exception(Format("TObjectRegistry.RegisterObject: object '%s' already registered", std::string(name)));
}

void UnregisterObject(std::string_view name, void* object) noexcept {
    auto it = Objects().find(name);
    // The entry is erased only when it holds this object, so one owner cannot remove another's
    // registration under the same name.
    if (it != Objects().end() && it->second.object == object) Objects().erase(it);
}

void* FindObject(std::string_view name, std::string_view type_name) noexcept {
    auto it = Objects().find(name);
    // The type name must match exactly; a mismatch answers nullptr, just as an unknown name does.
    return it != Objects().end() && it->second.type_name == type_name ? it->second.object : nullptr;
}

}  // namespace tarvik::runtime
