// "Curve": a curve for scripts, made with a wizard or loaded from its stored form, read and
// edited point by point, and written as its text block, stored form or file of values. Its
// creation operand names the device whose units it uses ('' for raw numbers); the units are
// copied then, so the object outlives the device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "curves/curve.h"
#include "curves/curve_units.h"
#include "curves/curve_wizard.h"
#include "scriptclasses/native_class.h"
#include "units/unit_system.h"

namespace tarvik::scriptclasses {

class TCurveScriptObject {
public:
    static constexpr const char* kClassName = "TCurveScriptObject";

    explicit TCurveScriptObject(script::TContextInterface& c);

    void SetUnitSystem(script::TContextInterface& c);
    void Create(script::TContextInterface& c);
    void SetFile(script::TContextInterface& c);
    void GetInfoValues(script::TContextInterface& c);
    void GetProposedCount(script::TContextInterface& c);
    void GetInfo(script::TContextInterface& c);
    void SetInfo(script::TContextInterface& c);
    void Count(script::TContextInterface& c);
    void GetRaw(script::TContextInterface& c);
    void SetRaw(script::TContextInterface& c);
    void GetValue(script::TContextInterface& c);
    void SetValue(script::TContextInterface& c);
    void GetText(script::TContextInterface& c);
    void Append(script::TContextInterface& c);
    void Insert(script::TContextInterface& c);
    void Delete(script::TContextInterface& c);
    void Clear(script::TContextInterface& c);
    void ValueAt(script::TContextInterface& c);
    void Spacing(script::TContextInterface& c);
    void MinMax(script::TContextInterface& c);
    void MakeManual(script::TContextInterface& c);
    void IsManual(script::TContextInterface& c);
    void Rename(script::TContextInterface& c);
    void IsModified(script::TContextInterface& c);
    void TextBlock(script::TContextInterface& c);
    void Store(script::TContextInterface& c);
    void Load(script::TContextInterface& c);
    void ExportValues(script::TContextInterface& c);

private:
    // "<class>.<method>: no curve" before Create or Load.
    curves::TCurve& Curve(const char* method) const;
    const curves::TCurveManager& Manager(const char* method) const;

    curves::TDeviceUnitTable units_;
    units::TUnitSystem system_;
    std::string file_;  // for the file wizards
    std::vector<curves::TInfoValue> info_values_;
    int proposed_ = 0;
    std::unique_ptr<curves::TCurve> curve_;
};

script::TScriptClass& CurveScriptClass();

}  // namespace tarvik::scriptclasses
