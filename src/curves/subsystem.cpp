/*
 * Provides and loads the curve manager. It then provides a data object type list and registers a
 * curve prototype that points to that manager.
 */
#include "curves/subsystem.h"

#include "curves/curve.h"
#include "curves/curve_manager.h"

namespace tarvik::curves {

const devices::TSubsystem kSubsystem{"curves", [](devices::TSubsystems& s) {
    TCurveManager& manager = s.Provide(std::make_unique<TCurveManager>());
    manager.Load();
    s.Provide(std::make_unique<TEloDataTypeList>()).Register(std::make_unique<TCurve>(&manager));
}};

}  // namespace tarvik::curves
