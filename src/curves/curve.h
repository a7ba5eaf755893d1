// TCurve: a table of equidistant setpoints a controller plays back as a motion profile, with its
// info (what the controller's info block holds), its raw setpoints, a name, a modified flag and
// its project tree item. Raw numbers take their units from the device's units; the curve
// manager gives its type and wizards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "curves/curve_info.h"
#include "curves/curve_units.h"
#include "curves/elo_data_object.h"
#include "devices/model.h"

namespace tarvik::curves {

class TCurveManager;
class TCurveWizard;

// The tree item's view and images.
inline constexpr const char* kCurveView = "curves.curve";
inline constexpr int kCurveImage = 0;
inline constexpr int kModifiedCurveImage = 1;

class TCurve final : public TEloDataObject {
public:
    explicit TCurve(const TCurveManager* manager = nullptr, const TCurveUnits* units = nullptr);
    const char* ClassName() const { return "TCurve"; }

    std::string TypeName() const override { return "CurveObject"; }
    std::unique_ptr<TEloDataObject> CreateNew() const override;
    // Checks what it takes: the header's "Version" (the curve info's "ActualVersion"), "Info" a
    // dictionary of the keys with fields the controller takes, "Data" integers that fit.
    std::unique_ptr<TEloDataObject> CreateOpen(const script::TSLObject* header,
                                               const script::TSLObject* content) const override;
    script::Ref<script::TSLDictionary> WriteHeader() const override;
    script::Ref<script::TSLDictionary> WriteContent() const override;
    // CreateOpen answering the curve.
    std::unique_ptr<TCurve> Open(const script::TSLObject* header, const script::TSLObject* content) const;

    // A curve over `source`'s type and units for the curve service's joined list: count zero
    // setpoints, ID 1, "Joined Curve", the type's manual wizard with the x length.
    static std::unique_ptr<TCurve> MakeJoined(const TCurve& source, int count, double x_length);

    const TCurveManager* Manager() const noexcept { return manager_; }
    const TCurveUnits* Units() const noexcept { return units_; }
    void SetUnits(const TCurveUnits* units) noexcept { units_ = units; }

    // The info; the setters of "ID", "XLength" and the setpoints mark the curve modified.
    const TCurveInfo& Info() const noexcept { return info_; }
    // An integer key of the info; raises for a name that is none.
    int64_t GetInfo(std::string_view key) const;
    // Raises for "NoOfSetPoints" (it follows the setpoints), an unknown key, or a value that
    // does not fit the controller's field.
    void SetInfo(std::string_view key, int64_t value);
    void SetDownloaded(bool downloaded) { info_.Downloaded = downloaded; }
    int CurveTypeID() const noexcept { return static_cast<int>(info_.ObjType >> 8); }
    int Version() const noexcept { return version_; }
    void SetVersion(int version) noexcept { version_ = version; }

    // "XLength" in the x unit (unit system 0).
    double XLengthValue() const;
    void SetXLengthValue(double x);
    // Wizard parameter i (0 … 6) in the unit of parameter i of the curve's wizard.
    double WizardParValue(int i) const;
    void SetWizardParValue(int i, double value);

    int Count() const noexcept { return static_cast<int>(data_.size()); }
    const std::vector<int64_t>& Data() const noexcept { return data_; }
    int64_t GetData(int i) const;
    void SetData(int i, int64_t raw);
    // In the y unit (unit system 0).
    double GetValue(int i) const;
    void SetValue(int i, double value);
    // In the y unit's display format of a unit system.
    std::string GetDataString(int i, units::TUnitSystem system) const;
    void Append(int64_t raw);
    void AppendValue(double value);
    void Insert(int i, int64_t raw);
    void Delete(int i);
    void Clear();
    // Every setpoint at once, in the y unit; nothing changes when one does not fit.
    void SetValues(const std::vector<double>& values);
    void SetRawValues(std::vector<int64_t> raw);
    int64_t First() const { return GetData(0); }
    int64_t Last() const { return GetData(Count() - 1); }

    // Of the engineering setpoints; "Invalid curve" without any.
    std::pair<double, double> MinMax() const;
    // XLength / (n - 1); "Invalid curve" with fewer than two setpoints or no x length.
    double Spacing() const;
    // The raw value at engineering x, interpolated; "Invalid curve" as Spacing.
    int64_t ValueAt(double x) const;

    // The wizard of "WizardType" among those the curve's type lists first; nullptr when none.
    const TCurveWizard* Wizard() const;
    bool IsManual() const;
    // Hands the curve over to its type's manual wizard, so that no wizard recomputes it.
    void MakeManual();

    const std::string& Name() const noexcept { return name_; }
    void Rename(const std::string& name);
    bool IsModified() const noexcept { return modified_; }
    void SetModified(bool modified);
    devices::TModelItem& Item() noexcept { return item_; }
    const devices::TModelItem& Item() const noexcept { return item_; }

    std::vector<uint8_t> InfoBlock() const;
    std::vector<uint8_t> DataBlock() const;
    std::vector<std::string> TextBlock() const;

    // Fills the info of a curve made by a wizard (type, ID, count, units, x length, wizard code
    // and raw parameters) over the setpoints it has.
    void SetUpFromWizard(const TCurveWizard& wizard, int type_id, int curve_id);

private:
    units::TUnitInfo UnitOf(int64_t uuid, units::TUnitSystem system = units::TUnitSystem::SI) const;
    units::TUnitInfo WizardParUnit(int i) const;
    void CheckIndex(int i, int count, const char* operation) const;
    void Changed();
    void SyncCount() { info_.NoOfSetPoints = static_cast<int64_t>(data_.size()); }

    const TCurveManager* manager_;
    const TCurveUnits* units_;
    TCurveInfo info_;
    std::vector<int64_t> data_;
    std::string name_;
    bool modified_ = false;
    int version_ = 0;
    devices::TModelItem item_;
};

}  // namespace tarvik::curves
