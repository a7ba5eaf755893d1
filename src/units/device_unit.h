// TDeviceUnit: one unit of a controller's firmware, named by its UUID in the module descriptions,
// with a caption, offset and scale for the SI, metric and imperial systems.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "script/objects/dictionary.h"
#include "units/unit_info.h"
#include "units/unit_system.h"

namespace tarvik::units {

class TDeviceUnit {
public:
    TDeviceUnit(int32_t uuid, std::string unit_name, TUnitInfo si, TUnitInfo metric, TUnitInfo imperial);

    // From one entry of a description's Units array. A missing key raises the dictionary's
    // lookup error, a value of the wrong kind the cast error naming the key; a scale of 0 raises
    // "Device unit <UUID>: <key> is 0".
    static std::unique_ptr<TDeviceUnit> FromDescription(const script::TSLNamedCollection& entry);

    int32_t UUID() const noexcept { return uuid_; }
    const std::string& UnitName() const noexcept { return unit_name_; }

    // SI, metric and imperial their own columns; English the empty record ("", 0, 1.0), so that
    // English shows raw values without a caption.
    TUnitInfo GetUnitInfo(TUnitSystem system) const;
    std::string GetCaption(TUnitSystem system) const { return GetUnitInfo(system).caption; }
    std::string RawToText(TUnitSystem system, int64_t raw) const { return GetUnitInfo(system).RawToText(raw); }
    double TextToRaw(TUnitSystem system, std::string_view text) const { return GetUnitInfo(system).TextToRaw(text); }

private:
    int32_t uuid_;
    std::string unit_name_;
    TUnitInfo si_;
    TUnitInfo metric_;
    TUnitInfo imperial_;
};

// The unit information of a unit that may be missing: no unit converts with the empty record.
inline TUnitInfo UnitInfoOf(const TDeviceUnit* unit, TUnitSystem system) {
    return unit ? unit->GetUnitInfo(system) : TUnitInfo{};
}

}  // namespace tarvik::units
