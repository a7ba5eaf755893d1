/*
 * Builds a new curve from a dialog request. It checks the wizard, the type, the ID and the
 * setpoint count, then sets the curve's size and y unit. A file wizard gets its setpoints from the
 * file before SetUpFromWizard fills the info. Any other wizard computes its setpoints through
 * CalcSetPoints after the setup.
 */
#include "curves/curve_creation.h"

#include "curves/curve_manager.h"
#include "curves/value_file.h"
#include "platform/exception.h"
#include "platform/files.h"

namespace tarvik::curves {

std::unique_ptr<TCurve> CreateCurve(const TCurveManager& manager, const TCurveUnits* units,
                                    units::TUnitSystem file_system, const TCurveRequest& request) {
    const TCurveWizard* wizard = request.wizard;
    if (!wizard) throw Exception("TCurve.Create: no curve wizard");
    const TCurveType* type = manager.FindType(request.type_id);
    if (!type) throw Exception("TCurve.Create: unknown curve type " + std::to_string(request.type_id));
    // The wizard is matched by name against the wizards the type lists.
    if (!manager.TypeListsWizard(type->ID, wizard->Name()))
        throw Exception("TCurve.Create: curve type '" + type->Caption + "' has no wizard '" + wizard->Name() + "'");
    if (request.curve_id < kMinCurveID || request.curve_id > kMaxCurveID)
        throw Exception("TCurve.Create: the curve ID must lie within 1 and 100");
    // File wizards skip the count check because the file's lines decide the count.
    if (!wizard->TakesFile() && (request.points < kMinSetPoints || request.points > kMaxSetPoints))
        throw Exception("TCurve.Create: the number of setpoints must lie within 2 and 5000");

    auto curve = std::make_unique<TCurve>(&manager, units);
    curve->Rename(request.name);
    curve->SetInfo("DataTypeSize", type->DataTypeSize);
    curve->SetInfo("YDimUUID", type->YDimUUID);
    if (wizard->TakesFile()) {
        if (platform::FileExists(request.file))
            curve->SetRawValues(ReadValueFile(request.file, CurveUnitInfo(units, type->YDimUUID, file_system)));
        else
            curve->SetRawValues({0, 0});
    }
    // Runs after any file values are in, because the info is filled over the setpoints the curve
    // already holds.
    curve->SetUpFromWizard(*wizard, type->ID, request.curve_id);
    if (!wizard->TakesFile()) wizard->CalcSetPoints(request.points, *curve);
    return curve;
}

}  // namespace tarvik::curves
