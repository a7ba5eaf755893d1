// TStorageIDManager.
#include "script/storage/storage_ids.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {

namespace {
constexpr const char* kClassName = "TStorageIDManager";
}

uint16_t TStorageIDManager::GetID(std::string_view name) {
    uint16_t id = 0;
    if (FindID(name, id)) return id;
    // Records are never deleted, so there is no empty slot to fill: append.
    if (records_.size() >= kMaxID)
        throw Exception(Format("%s.GetID: no storage ID left for '%s'", kClassName, name));
    records_.push_back({std::string(name)});
    id = static_cast<uint16_t>(records_.size());
    // The map holds only IDs of 1 or more, so FindID can treat 0 as absent.
    by_name_.emplace(std::string(name), id);
    return id;
}

const TStorageIDInfo& TStorageIDManager::GetIDInfo(uint16_t id) const {
    if (id == 0 || id > records_.size())
        throw Exception(Format("%s.GetIDInfo: ID %d does not exist", kClassName, static_cast<int>(id)));
    // ID 1 is records_[0].
    return records_[id - 1u];
}

bool TStorageIDManager::FindID(std::string_view name, uint16_t& id) const {
    const auto it = by_name_.find(std::string(name));
    id = it == by_name_.end() ? 0 : it->second;
    return id != 0;
}

std::string TStorageIDManager::NameOf(uint16_t id) const {
    // Unlike GetIDInfo, this returns "" for 0 or an unknown ID instead of throwing.
    return id != 0 && id <= records_.size() ? records_[id - 1u].name : std::string();
}

}  // namespace tarvik::script
