// The drive service: ports, motors and motor unit mapping from the module descriptions.
#include "units/drive_service.h"

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "modules/module_service.h"
#include "platform/text_format.h"
#include "units/description_keys.h"

namespace tarvik::units {

using devices::TServiceState;

// The node is captioned and attached to the device's node as soon as the service exists, before
// Start runs.
TDriveService::TDriveService(devices::TDevice& device, script::TSLDictionary& profile) : TDeviceService(device, profile) {
    node_.caption = "Drive";
    node_.text = "Drive";
    ShowNode();
}

TDriveService::~TDriveService() { RemoveNode(); }

void TDriveService::ShowNode() {
    // The flag keeps the node from being attached twice, since both the constructor and a restart
    // call this.
    if (node_shown_) return;
    Device().Node().children.push_back(&node_);
    node_shown_ = true;
}

void TDriveService::RemoveNode() {
    if (!node_shown_) return;
    Device().Node().Remove(&node_);
    node_shown_ = false;
}

// Start works over repeated calls. From Stopped it finds the module service and moves to Starting.
// Later calls wait until the module service is Started, then read every module's description. From
// Error neither branch applies, so the service stays in Error.
void TDriveService::Start(bool& /*pending*/) {
    if (State() == TServiceState::Stopped) {
        module_service_ = Device().FindService("ModuleService");
        if (!module_service_) {
            debuglog::LogError("couldn't start drive service: module service does not exist");
            SetState(TServiceState::Error);
            return;
        }
        // A restart reads everything again and shows the node it took away.
        ports_.clear();
        motors_.clear();
        mapping_.clear();
        ShowNode();
        SetState(TServiceState::Starting);
        return;
    }
    if (State() != TServiceState::Starting || module_service_->State() != TServiceState::Started) return;
    // A module service of another type is not read, yet the service still becomes Started with no
    // items. Modules without a description are skipped.
    if (const auto* modules = dynamic_cast<const modules::TModuleService*>(module_service_)) {
        for (int i = 0; i < modules->ModuleCount(); ++i)
            if (const script::TSLDictionary* description = modules->Module(i).Description.get()) ReadDriveData(*description);
    }
    // Reached only if every description reads without throwing. An exception leaves the state
    // Starting, keeping what earlier modules added.
    SetState(TServiceState::Started);
}

void TDriveService::Stop(bool& /*pending*/) {
    // Only a started service stops; from Starting or Error this does nothing.
    if (State() != TServiceState::Started) return;
    RemoveNode();
    SetState(TServiceState::Stopped);
}

// Sets Stopped from any state, leaving the node and the read data in place. The next Start clears
// the data, and the flag keeps the node from being added twice.
void TDriveService::Kill() { SetState(TServiceState::Stopped); }

namespace {

std::vector<TDriveItem> ReadItems(const script::TSLNamedCollection& description, std::string_view key) {
    std::vector<TDriveItem> items;
    // A missing key gives no items. A present key holding something other than an array raises the
    // cast error naming it, and a bad element is named like "Ports[1]".
    if (!description.HasName(key)) return items;
    const script::TSLArray& array = DescriptionArray(description, key);
    for (int32_t i = 0; i < array.GetCount(); ++i) {
        const script::TSLNamedCollection& record = DescriptionRecordAt(array, i, key);
        items.push_back({DescriptionStr(record, "Name"), DescriptionStr(record, "Caption"), DescriptionInt(record, "ID")});
    }
    return items;
}

}  // namespace

void TDriveService::ReadDriveData(const script::TSLDictionary& description) {
    // Read whole before anything is added, so that a bad description adds nothing.
    std::vector<TDriveItem> ports = ReadItems(description, "Ports");
    std::vector<TDriveItem> motors = ReadItems(description, "Motors");
    std::vector<TMotorUnitMapping> mapping;
    if (description.HasName("MotorUnitMapping")) {
        const script::TSLDictionary& motors_map = DescriptionDict(description, "MotorUnitMapping");
        for (int32_t i = 0; i < motors_map.GetCount(); ++i) {
            const std::string& motor = motors_map.GetNameAtIndex(i);
            // Each entry maps a motor name to an array of records. A non-array value raises the
            // cast error naming the motor, and a bad record is named by motor and index.
            const auto* records = script::TryCast<script::TSLArray>(motors_map.GetObjAtIndex(i));
            if (!records) ThrowKeyCast(motor);
            TMotorUnitMapping entry{motor, {}};
            for (int32_t j = 0; j < records->GetCount(); ++j) {
                const script::TSLNamedCollection& record = DescriptionRecordAt(*records, j, motor);
                entry.records.push_back({DescriptionStr(record, "UnitName"), DescriptionStr(record, "DeviceUnitContainer"),
                                         DescriptionStr(record, "DeviceUnitName")});
            }
            mapping.push_back(std::move(entry));
        }
    }
    // Items from several modules accumulate with duplicates kept; FindRecord returns the first in
    // reading order.
    ports_.insert(ports_.end(), ports.begin(), ports.end());
    motors_.insert(motors_.end(), motors.begin(), motors.end());
    mapping_.insert(mapping_.end(), mapping.begin(), mapping.end());
}

const TMotorUnitRecord* TDriveService::FindRecord(std::string_view motor_name, std::string_view unit_name) const {
    for (const TMotorUnitMapping& entry : mapping_) {
        // The motor name matches ignoring case, the unit name only exactly. The returned pointer
        // points into mapping_, so it stays valid only until mapping_ changes.
        if (!EqualsIgnoreCase(entry.motor_name, motor_name)) continue;
        for (const TMotorUnitRecord& record : entry.records)
            if (record.unit_name == unit_name) return &record;
    }
    return nullptr;
}

std::string TDriveService::GetUnitContainer(std::string_view motor_name, std::string_view unit_name) const {
    const TMotorUnitRecord* record = FindRecord(motor_name, unit_name);
    return record ? record->device_unit_container : std::string();
}

std::string TDriveService::GetDeviceUnitName(std::string_view motor_name, std::string_view unit_name) const {
    const TMotorUnitRecord* record = FindRecord(motor_name, unit_name);
    return record ? record->device_unit_name : std::string();
}

}  // namespace tarvik::units
