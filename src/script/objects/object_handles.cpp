// The process-wide table of object handles.
#include "script/objects/object_handles.h"

#include <unordered_map>

namespace tarvik::script {
namespace {

// Distinct from the small numbers scripts use every day, so a mix-up is caught.
constexpr int64_t kFirstHandle = 0x10000;

struct HandleTable {
    std::unordered_map<const TSLObject*, int64_t> by_object;
    std::unordered_map<int64_t, TSLObject*> by_handle;
    int64_t next = kFirstHandle;
};

HandleTable& Table() {
    // Never destroyed: the objects it holds stay reachable until the process ends.
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

int64_t ObjectToHandle(TSLObject& obj) {
    HandleTable& table = Table();
    auto [it, added] = table.by_object.try_emplace(&obj, table.next);
    if (added) {
        try {
            table.by_handle.emplace(it->second, &obj);
        } catch (...) {
            table.by_object.erase(it);
            throw;
        }
        ++table.next;
    }
    obj.Retain();
    return it->second;
}

TSLObject* ObjectOfHandle(int64_t handle) noexcept {
    const HandleTable& table = Table();
    auto it = table.by_handle.find(handle);
    return it == table.by_handle.end() ? nullptr : it->second;
}

}  // namespace tarvik::script
