// TStorageIDManager: the 16-bit numbers that char streams carry so that syntax errors and debug
// information can name the file or archive entry they came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik::script {

struct TStorageIDInfo {
    std::string name;
};

class TStorageIDManager {
public:
    // IDs are 1-based; 0 stays "no storage" for streams of their own.
    static constexpr uint32_t kMaxID = 0xFFFF;

    // The ID of the record named name (case-sensitive), else a new one. IDs never wrap: when
    // all are taken, "%s.GetID: no storage ID left for '%s'".
    uint16_t GetID(std::string_view name);
    // Fails with "%s.GetIDInfo: ID %d does not exist" beyond the list, or "… was deleted".
    const TStorageIDInfo& GetIDInfo(uint16_t id) const;
    // Whether a record has the name, and its ID (0 when not).
    bool FindID(std::string_view name, uint16_t& id) const;
    // The name of the ID, or "" when it is not known: what the decoder's error prefix shows.
    std::string NameOf(uint16_t id) const;
    size_t GetCount() const noexcept { return records_.size(); }

private:
    std::vector<TStorageIDInfo> records_;
    std::unordered_map<std::string, uint16_t> by_name_;
};

}  // namespace tarvik::script
