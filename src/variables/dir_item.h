// TDirItem: a variable section, declared by the controller's definitions (kind 0) or by the user
// (kind 1). It owns its items in order and is visible to a user level when its permission shares
// a bit with that level's read mask.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "variables/var_item.h"
#include "variables/var_types.h"

namespace tarvik::variables {

class TVariableManager;

enum class TDirKind : uint8_t { Declared = 0, User = 1 };

class TDirItem {
public:
    TDirItem(std::string name, std::string caption, TDirKind kind, uint8_t permission, uint8_t level = 0);
    TDirItem(const TDirItem&) = delete;
    TDirItem& operator=(const TDirItem&) = delete;

    const char* ClassName() const { return "TDirItem"; }
    const std::string& Name() const noexcept { return name_; }
    const std::string& Caption() const noexcept { return caption_; }
    TDirKind Kind() const noexcept { return kind_; }
    uint8_t Permission() const noexcept { return permission_; }
    uint8_t Level() const noexcept { return level_; }
    bool VisibleTo(std::string_view user_name) const noexcept { return VisibleFor(permission_, user_name); }
    std::map<std::string, std::string>& HelpTexts() noexcept { return help_texts_; }
    const std::map<std::string, std::string>& HelpTexts() const noexcept { return help_texts_; }

    // Some item has a read or write request.
    bool Pending() const noexcept { return pending_; }
    void SetPending(bool pending) noexcept { pending_ = pending; }
    bool Deleted() const noexcept { return deleted_; }
    // Marks the section and its items deleted; they go when the provider finishes its update.
    void MarkDeleted() noexcept;

    int ItemCount() const noexcept { return static_cast<int>(items_.size()); }
    TVarItem& Item(int i) const { return *items_.at(static_cast<size_t>(i)); }
    // By name, ignoring case; nullptr when there is none.
    TVarItem* FindItem(std::string_view name) const noexcept;
    // Creates an item of the class through the manager and inserts it after `position` (-1:
    // appends). The owner is handed to the item.
    TVarItem& AddItem(const TVariableManager& manager, std::string name, std::string caption, TAddressing addressing,
                      int position, std::string_view class_name, const TVarItemOwner* owner = nullptr);
    // Inserts an item made elsewhere, likewise.
    TVarItem& InsertItem(std::unique_ptr<TVarItem> item, int position);
    void RemoveItem(std::string_view name);
    void Clear() noexcept { items_.clear(); }
    // Frees the items marked deleted.
    void DropDeletedItems();

private:
    std::string name_;
    std::string caption_;
    TDirKind kind_;
    uint8_t permission_;
    uint8_t level_;
    std::map<std::string, std::string> help_texts_;
    std::vector<std::unique_ptr<TVarItem>> items_;
    bool pending_ = false;
    bool deleted_ = false;
};

}  // namespace tarvik::variables
