// TCurveUnits: the device units a curve's raw numbers are read through (the unit service of the
// curve's device), and the unit conversions curves and wizards share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "units/device_unit.h"

namespace tarvik::curves {

class TCurveUnits {
public:
    virtual ~TCurveUnits() = default;
    // nullptr when the device has no unit of that identifier.
    virtual const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const = 0;
};

// A fixed set of device units: a device's units copied out, or a test's.
class TDeviceUnitTable final : public TCurveUnits {
public:
    void Add(std::unique_ptr<units::TDeviceUnit> unit);
    // Copies the units of these identifiers that `find` knows (a device's unit service), so that
    // what uses them outlives the device.
    void CopyUnits(const std::set<int32_t>& ids, const std::function<const units::TDeviceUnit*(int32_t)>& find);
    const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const override;

private:
    std::map<int32_t, std::unique_ptr<units::TDeviceUnit>> units_;
};

// The unit information of a unit identifier in a unit system; the empty record (scale 1) when
// there are no units or the identifier is unknown.
units::TUnitInfo CurveUnitInfo(const TCurveUnits* table, int32_t uuid, units::TUnitSystem system);

// The raw value of an engineering value: round((x - offset) / scale), ties to even. A value
// that is not finite (or beyond 64 bits) raises the invalid curve message below.
int64_t RawOfEngineering(const units::TUnitInfo& unit, double x);

// "Range Error!\r\rThe parameters do not give a valid curve!"
[[noreturn]] void ThrowNotAValidCurve();

}  // namespace tarvik::curves
