// TCurveManager: the curve types and the curve info read from the definition files, and the
// curve wizards, registered in their fixed order at start-up. The main header of the curves
// library (tarvik_curves), which also holds the curve (curve.h), the wizards (curve_wizard.h,
// wizards.h) and the data object type list (elo_data_object.h). It uses the units library for
// the device units and the script objects and storage for the files, nothing above them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "curves/curve_wizard.h"
#include "script/objects/object.h"

namespace tarvik::curves {

struct TCurveType {
    int ID = 0;
    std::string Caption;
    std::string XDimCaption;
    std::string YDimCaption;
    std::string DefaultCurveName;
    int32_t XDimUUID = 0;
    int32_t YDimUUID = 0;
    int DataTypeSize = 0;
    std::string ManualWizard;
    std::vector<std::string> Wizards;
};

class TCurveManager {
public:
    static constexpr const char* kCurveTypesFile = "archive://Archives\\CurveCreator\\CurveTypes.stx";
    static constexpr const char* kCurveInfoFile = "archive://Archives\\CurveCreator\\CurveInfo.stx";

    TCurveManager() = default;
    TCurveManager(const TCurveManager&) = delete;
    TCurveManager& operator=(const TCurveManager&) = delete;
    const char* ClassName() const { return "TCurveManager"; }

    // Reads both files through the storage manager, registers the wizards in their order and
    // takes the curve types. Every error is logged, shown and answered; a type entry of the
    // wrong shape is refused with a message naming it and the others load.
    std::vector<std::string> Load();
    // The same from files already decoded; `types_source` names the type file in messages.
    std::vector<std::string> LoadDefinitions(const script::TSLObject* types, const script::TSLObject* info,
                                             const std::string& types_source);

    // "ActualVersion" of the curve info; nullopt before it was read.
    std::optional<int> ActualVersion() const noexcept { return actual_version_; }

    // Curve types, by index and by "ID".
    int TypeCount() const noexcept { return static_cast<int>(types_.size()); }
    const TCurveType& TypeAt(int index) const;
    const TCurveType* FindType(int id) const;
    int IndexOfType(int id) const;
    // "Unknown" when no type has the ID.
    std::string TypeCaption(int id) const;
    // 0 when no type has the ID.
    int DataTypeSize(int id) const;
    // The type code of the type's manual wizard; 0 when there is none.
    int32_t ManualWizardCode(int id) const;
    const TCurveWizard* ManualWizard(int id) const;
    bool TypeListsWizard(int id, const std::string& wizard_name) const;

    // Raises "TCurveManager.RegisterCurveWizard: curve wizard already registered" for a second
    // wizard of the same name.
    void RegisterCurveWizard(std::unique_ptr<TCurveWizard> wizard);
    int WizardCount() const noexcept { return static_cast<int>(wizards_.size()); }
    // Raises "TCurveManager.GetWizard: Index out of bound.".
    TCurveWizard& GetWizard(int index) const;
    TCurveWizard* FindWizard(const std::string& name) const;
    // The first registered with that code.
    TCurveWizard* WizardByCode(int32_t code) const;
    // Among the wizards type `type_id` lists first (one that takes no file before one that
    // does), then among all.
    TCurveWizard* WizardOfCurve(int type_id, int32_t code) const;
    // "Unknown" when no wizard has the code; a caption other than "FromFile..." is preferred.
    std::string WizardCaption(int32_t code) const;
    // The unit identifiers the types and wizards name.
    std::set<int32_t> UnitIDs() const;

private:
    void LoadTypes(const script::TSLObject* types, const std::string& source, std::vector<std::string>& errors);

    std::vector<TCurveType> types_;
    std::vector<std::unique_ptr<TCurveWizard>> wizards_;
    std::optional<int> actual_version_;
};

}  // namespace tarvik::curves
