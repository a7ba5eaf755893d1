// TUnitManager: the application-wide units table (base units and their display units, read from
// "archive://Archives\UnitService\Units.stx") and the current unit system, which it tells its
// listeners about so that views redraw. The main header of the units library (tarvik_units).
//
// The library also holds the device units (device_unit.h), the per-device unit service
// (unit_service.h) and the drive service (drive_service.h). It links the modules library (the
// drive service reads the module descriptions), the devices library (the service framework), the
// application library (unit system names) and the script objects and storage (the tables are
// notation files), nothing above them.
// Invariant: a display unit never has scale 0, so no conversion divides by zero.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/objects/object.h"
#include "units/unit_system.h"

namespace tarvik::units {

class TDisplayUnit {
public:
    TDisplayUnit(std::string name, double offset, double scale, std::string unit_system);

    const std::string& Name() const noexcept { return name_; }
    double Offset() const noexcept { return offset_; }
    double Scale() const noexcept { return scale_; }
    // The name of the unit system the unit belongs to.
    const std::string& UnitSystem() const noexcept { return unit_system_; }

    // x × scale + offset, and back.
    double ToBase(double x) const noexcept { return x * scale_ + offset_; }
    double FromBase(double x) const noexcept { return (x - offset_) / scale_; }

private:
    std::string name_;
    double offset_;
    double scale_;
    std::string unit_system_;
};

class TBaseUnit {
public:
    TBaseUnit(std::string name, std::string caption) : name_(std::move(name)), caption_(std::move(caption)) {}

    const std::string& Name() const noexcept { return name_; }
    const std::string& Caption() const noexcept { return caption_; }
    // By name, ignoring case; nullptr when there is none.
    const TDisplayUnit* GetDisplayUnit(std::string_view name) const;
    int DisplayUnitCount() const noexcept { return static_cast<int>(display_units_.size()); }
    const TDisplayUnit& DisplayUnitAt(int index) const { return *display_units_.at(static_cast<size_t>(index)); }
    void AddDisplayUnit(std::unique_ptr<TDisplayUnit> unit) { display_units_.push_back(std::move(unit)); }

private:
    std::string name_;
    std::string caption_;
    std::vector<std::unique_ptr<TDisplayUnit>> display_units_;  // in table order
};

class TUnitManager {
public:
    using TListener = std::function<void(TUnitSystem)>;
    static constexpr const char* kUnitsTable = "archive://Archives\\UnitService\\Units.stx";

    TUnitManager() = default;
    TUnitManager(const TUnitManager&) = delete;
    TUnitManager& operator=(const TUnitManager&) = delete;

    const char* ClassName() const { return "TUnitManager"; }

    // Reads a units table and adds its base units; a base unit whose name is known is skipped.
    // Every error is logged and shown to the user, and answered; the units read before it stay.
    // A display unit with scale 0, or whose UnitSystem is none of the four names, is refused
    // with an error and the others load.
    std::vector<std::string> Load(const std::string& storage_name);
    // The same from a table already decoded; `source` names it in messages.
    std::vector<std::string> LoadTable(const script::TSLObject* table, const std::string& source);

    // By name, ignoring case; nullptr when there is none.
    const TBaseUnit* GetBaseUnit(std::string_view name) const;
    int BaseUnitCount() const noexcept { return static_cast<int>(base_units_.size()); }
    // Sorted by name.
    const TBaseUnit& BaseUnitAt(int index) const { return *base_units_.at(static_cast<size_t>(index)); }

    TUnitSystem UnitSystem() const noexcept { return unit_system_; }
    // A change tells every listener, in the order they were added.
    void SetUnitSystem(TUnitSystem system);
    // Answers an id for RemoveListener.
    int AddListener(TListener listener);
    void RemoveListener(int id);

private:
    std::vector<std::unique_ptr<TBaseUnit>> base_units_;  // sorted by folded name
    TUnitSystem unit_system_ = TUnitSystem::Metric;
    std::vector<std::pair<int, TListener>> listeners_;
    int next_listener_ = 1;
};

// The unit system the user chose: the application's unit manager's, or `fallback` when there is
// none (tools and tests without one).
TUnitSystem CurrentUnitSystem(TUnitSystem fallback);

}  // namespace tarvik::units
