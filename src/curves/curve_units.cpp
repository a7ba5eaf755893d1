#include "curves/curve_units.h"

#include <cmath>

#include "platform/exception.h"

namespace tarvik::curves {

void TDeviceUnitTable::Add(std::unique_ptr<units::TDeviceUnit> unit) {
    const int32_t uuid = unit->UUID();
    units_.try_emplace(uuid, std::move(unit));
}

void TDeviceUnitTable::CopyUnits(const std::set<int32_t>& ids,
                                 const std::function<const units::TDeviceUnit*(int32_t)>& find) {
    for (int32_t id : ids)
        if (const units::TDeviceUnit* unit = find(id)) Add(std::make_unique<units::TDeviceUnit>(*unit));
}

const units::TDeviceUnit* TDeviceUnitTable::FindDeviceUnit(int32_t uuid) const {
    const auto at = units_.find(uuid);
    return at == units_.end() ? nullptr : at->second.get();
}

units::TUnitInfo CurveUnitInfo(const TCurveUnits* table, int32_t uuid, units::TUnitSystem system) {
    return units::UnitInfoOf(table ? table->FindDeviceUnit(uuid) : nullptr, system);
}

int64_t RawOfEngineering(const units::TUnitInfo& unit, double x) {
    const double raw = std::nearbyint((x - unit.offset) / unit.scale);
    // Checked before the conversion: a double beyond the integer's range has no defined cast.
    // Large finite values pass, so that the range check names the field they do not fit.
    if (!std::isfinite(raw) || std::fabs(raw) > 9.0e18) ThrowNotAValidCurve();
    return static_cast<int64_t>(raw);
}

void ThrowNotAValidCurve() { throw Exception("Range Error!\r\rThe parameters do not give a valid curve!"); }

}  // namespace tarvik::curves
