// Variable sections and their items.
#include "variables/dir_item.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "variables/variable_manager.h"

namespace tarvik::variables {

TDirItem::TDirItem(std::string name, std::string caption, TDirKind kind, uint8_t permission, uint8_t level)
    : name_(std::move(name)), caption_(std::move(caption)), kind_(kind), permission_(permission), level_(level) {}

// Only flags are set here. The items stay in items_, so FindItem and Item still reach them, until
// DropDeletedItems frees those carrying kStateDeleted.
void TDirItem::MarkDeleted() noexcept {
    deleted_ = true;
    for (auto& item : items_) item->SetState(kStateDeleted);
}

TVarItem* TDirItem::FindItem(std::string_view name) const noexcept {
    for (const auto& item : items_)
        if (EqualsIgnoreCase(item->Name(), name)) return item.get();
    return nullptr;
}

// The manager builds the item of the named class. Caption and owner are set before the insert, so
// the item is complete when the section takes ownership of it.
TVarItem& TDirItem::AddItem(const TVariableManager& manager, std::string name, std::string caption,
                            TAddressing addressing, int position, std::string_view class_name, const TVarItemOwner* owner) {
    std::unique_ptr<TVarItem> item = manager.CreateItem(class_name, std::move(name), addressing);
    item->SetCaption(std::move(caption));
    item->SetOwner(owner);
    return InsertItem(std::move(item), position);
}

TVarItem& TDirItem::InsertItem(std::unique_ptr<TVarItem> item, int position) {
    // position names the item to insert after, so index position + 1; a negative or too large
    // position appends. With three items, position 1 inserts at index 2 and position 3 appends. No
    // position puts an item first.
    const size_t at = position < 0 || static_cast<size_t>(position) >= items_.size() ? items_.size()
                                                                                       : static_cast<size_t>(position) + 1;
    return **items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

void TDirItem::RemoveItem(std::string_view name) {
    // Only the first name match, ignoring case, is removed; erasing the unique_ptr frees the item,
    // so references taken through Item or FindItem must not outlive it.
    auto at = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return EqualsIgnoreCase(i->Name(), name); });
    if (at == items_.end()) throw Exception(Format("%s.RemoveItem: item '%s' not found", ClassName(), name));
    items_.erase(at);
}

void TDirItem::DropDeletedItems() {
    // Tests each item's own kStateDeleted bit, so items marked singly go too, not only those of a
    // section marked by MarkDeleted.
    std::erase_if(items_, [](const auto& i) { return i->TestState(kStateDeleted); });
}

}  // namespace tarvik::variables
