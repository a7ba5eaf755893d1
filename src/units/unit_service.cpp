// The unit service: device units by UUID.
#include "units/unit_service.h"

#include <string>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "units/description_keys.h"

namespace tarvik::units {

// The node gets its caption and text before it can be shown. The provider is given this service.
TUnitService::TUnitService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile), provider_(this) {
    node_.caption = "Units";
    node_.text = "Units";
}

// The node is taken off the device's node, so the device's children never keep a pointer to this
// member after it is destroyed.
TUnitService::~TUnitService() { RemoveNode(); }

void TUnitService::RemoveNode() {
    if (!node_shown_) return;
    Device().Node().Remove(&node_);
    node_shown_ = false;
}

void TUnitService::Start(bool& /*pending*/) {
    // This only runs from Stopped; in any other state the call has no effect. The node_shown_ flag
    // keeps the node from being added twice.
    if (State() != devices::TServiceState::Stopped) return;
    if (!node_shown_) {
        Device().Node().children.push_back(&node_);
        node_shown_ = true;
    }
    SetState(devices::TServiceState::Started);
}

void TUnitService::Stop(bool& /*pending*/) {
    if (State() != devices::TServiceState::Started) return;
    RemoveNode();
    SetState(devices::TServiceState::Stopped);
}

// Unlike Stop, this works from any state and always ends in Stopped.
void TUnitService::Kill() {
    RemoveNode();
    SetState(devices::TServiceState::Stopped);
}

void TUnitService::AddUnits(const script::TSLDictionary& description) {
    if (!description.HasName("Units")) return;
    const script::TSLArray& entries = DescriptionArray(description, "Units");
    // A bad entry is left out alone: the module's other units, and what uses them, still load.
    for (int32_t i = 0; i < entries.GetCount(); ++i) {
        try {
            std::unique_ptr<TDeviceUnit> unit = TDeviceUnit::FromDescription(DescriptionRecordAt(entries, i, "Units"));
            // If the UUID is already present, try_emplace leaves the existing unit in place. The
            // new unit stays in the local pointer and is destroyed, so the first description wins.
            units_.try_emplace(std::to_string(unit->UUID()), std::move(unit));
        } catch (const std::exception& e) {
            debuglog::LogWarning(std::string(e.what()) + "; the unit is left out");
        }
    }
}

const TDeviceUnit* TUnitService::FindDeviceUnit(int32_t uuid) const {
    // Keys are decimal text, so the UUID is converted exactly as in AddUnits. For example, -5 is
    // looked up as "-5".
    const auto at = units_.find(std::to_string(uuid));
    return at == units_.end() ? nullptr : at->second.get();
}

}  // namespace tarvik::units
