// Making a curve with a wizard, as the curve wizard dialog asks for it.
#pragma once

#include <memory>
#include <string>

#include "curves/curve.h"
#include "curves/curve_wizard.h"
#include "units/unit_system.h"

namespace tarvik::curves {

class TCurveManager;

inline constexpr int kMinCurveID = 1;
inline constexpr int kMaxCurveID = 100;
inline constexpr int kMaxSetPoints = 5000;
// The dialog's answer to a file wizard without an existing file.
inline constexpr const char* kChooseFileText = "Choose an existing file or change the wizard type!";

struct TCurveRequest {
    std::string name;
    const TCurveWizard* wizard = nullptr;  // validated
    int type_id = 0;
    int curve_id = kMinCurveID;
    int points = kMinSetPoints;  // ignored by file wizards: the file's lines count
    std::string file;            // file wizards: missing gives two zeros
};

// A new curve of the request; raises when the type does not offer the wizard, the ID or count
// is out of range, the file does not read, or a value does not fit the controller. File values
// are read in `file_system`, the unit system the user sees.
std::unique_ptr<TCurve> CreateCurve(const TCurveManager& manager, const TCurveUnits* units,
                                    units::TUnitSystem file_system, const TCurveRequest& request);

}  // namespace tarvik::curves
