// Resolving oscilloscope variables in variable sections.
#include "scope/section_lookup.h"

#include "platform/text_format.h"
#include "scope/osci_types.h"

namespace tarvik::scope {

using namespace tarvik::variables;

// The first section that is not deleted and whose name matches, ignoring case, wins. A same-named
// section later in the list is never reached.
const TDirItem* TSectionLookup::FindDir(std::string_view name) const {
    for (const TDirItem* dir : sections_)
        if (!dir->Deleted() && EqualsIgnoreCase(dir->Name(), name)) return dir;
    return nullptr;
}

// Sections keep their order, and each lists only its recordable items. A section that is deleted,
// or has no recordable item, is left out entirely.
std::vector<TOsciSectionChoice> TSectionLookup::Choices() const {
    std::vector<TOsciSectionChoice> choices;
    for (const TDirItem* dir : sections_) {
        if (dir->Deleted()) continue;
        TOsciSectionChoice section{dir->Name(), dir->Caption(), {}};
        for (int i = 0; i < dir->ItemCount(); ++i) {
            const TVarItem& item = dir->Item(i);
            if (IsRecordableType(item.TypeCode())) section.variables.push_back({item.Name(), item.Caption()});
        }
        if (!section.variables.empty()) choices.push_back(std::move(section));
    }
    return choices;
}

std::optional<std::string> TSectionLookup::FindDirCaption(std::string_view dir_name) const {
    const TDirItem* dir = FindDir(dir_name);
    if (!dir) return std::nullopt;
    return dir->Caption();
}

// Answers none when the section or item is missing, or when the item's type cannot be recorded.
std::optional<TOsciVariableInfo> TSectionLookup::FindVariable(std::string_view dir_name, std::string_view var_name) const {
    const TDirItem* dir = FindDir(dir_name);
    const TVarItem* item = dir ? dir->FindItem(var_name) : nullptr;
    if (!item || !IsRecordableType(item->TypeCode())) return std::nullopt;
    TOsciVariableInfo info;
    info.caption = item->Caption();
    info.useRamAddr = item->Addressing() == TAddressing::ByAddress;
    // The address and bit are copied whatever the addressing. useRamAddr tells the reader which of
    // address and UPID applies.
    info.ramAddr = static_cast<int32_t>(item->Address.address);
    info.upid = item->UPID;
    info.type = item->TypeCode();
    info.bitValue = item->Address.bit;
    info.size = static_cast<int32_t>(item->DataSize());
    // Only integer items get a scale. Items addressed by RAM take their own Scale, Offset and
    // UnitStr. UPID items take the owner's device unit in the owner's unit system. Without an
    // owner, or for any other item kind, scale, offset and unit keep TOsciVariableInfo's defaults.
    if (const auto* number = dynamic_cast<const TIntVarItem*>(item)) {
        if (info.useRamAddr) {
            info.scale = number->Scale;
            info.offset = number->Offset;
            info.unit = number->UnitStr;
        } else if (owner_) {
            const units::TUnitInfo unit = units::UnitInfoOf(owner_->FindDeviceUnit(item->UUID), owner_->UnitSystem());
            info.scale = unit.scale;
            info.offset = unit.offset;
            info.unit = unit.caption;
        }
    }
    return info;
}

}  // namespace tarvik::scope
