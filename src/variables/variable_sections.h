// TVariableSections: the sections of one controller's variables, as the variables service keeps
// them: the user's "User Defined" section and the sections the module descriptions declare in
// their "VariableArray", with lookups of sections and items.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/objects/array.h"
#include "variables/dir_item.h"

namespace tarvik::variables {

class TVariableManager;

class TVariableSections {
public:
    // The class name the section messages carry.
    static constexpr const char* kServiceClass = "TVariableService";
    static constexpr const char* kUserSection = "User Defined";

    // `owner` is handed to every item (device units for SCALED texts of UPID items).
    TVariableSections(const TVariableManager& manager, const TVarItemOwner* owner) : manager_(manager), owner_(owner) {}

    // A second section of a name raises "TVariableService.CreateDir: variable section with name
    // '<name>' allready exists" and leaves the first as it is.
    TDirItem& CreateDir(std::string name, std::string caption, TDirKind kind, uint8_t permission, uint8_t level = 0);
    // By name, ignoring case; nullptr when there is none (or it is marked deleted).
    TDirItem* FindDir(std::string_view name) const noexcept;
    // Marks the section and its items deleted; RemoveDeleted frees them.
    void DeleteDir(std::string_view name);
    // Frees sections marked deleted and, in the others, items marked deleted.
    void RemoveDeleted();
    int Count() const noexcept { return static_cast<int>(dirs_.size()); }
    TDirItem& At(int i) const { return *dirs_.at(static_cast<size_t>(i)); }
    // By name over all sections; nullptr when none.
    TVarItem* FindItem(std::string_view name) const noexcept;
    // A UPID item of a declared section; nullptr when none.
    TVarItem* FindItemByUPID(int32_t upid) const noexcept;

    // Creates "User Defined" (user kind, permission 255, level 5), then the sections and items of
    // each module's "VariableArray" in order. Records of unknown types, enumerator children
    // without an enumerator, records that cannot be read and sections declared twice (whose
    // items go with them) are skipped; each but the first is a warning, logged and answered.
    std::vector<std::string> Build(std::span<const script::TSLArray* const> variable_arrays);

    // A section's items for a configuration: a dictionary whose "Items" holds their descriptions.
    static script::Ref<script::TSLDictionary> ExportSection(const TDirItem& dir);
    // Replaces the items of the section of that name, or creates it as a user section
    // (permission 3), from an exported dictionary: each description's "UPID" (-1 or missing:
    // an address item) picks the addressing, its "Name" (else its "Caption") gives name and
    // caption, its "VarType" the class. A description that cannot be read is skipped; the
    // warnings are logged and answered.
    std::vector<std::string> ImportSection(const std::string& name, const script::TSLNamedCollection& data);

private:
    void BuildModule(const script::TSLArray& records, std::vector<std::string>& warnings);
    const TVariableManager& manager_;
    const TVarItemOwner* owner_;
    std::vector<std::unique_ptr<TDirItem>> dirs_;
};

}  // namespace tarvik::variables
