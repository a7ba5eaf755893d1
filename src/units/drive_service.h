// TDriveService ("DriveService"): the drive's ports, motors and the mapping from motor and unit
// name to device unit, collected from the module descriptions once the module service runs; a
// "Drive" node under the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_service.h"
#include "devices/model.h"

namespace tarvik::units {

// A port or a motor of the drive.
struct TDriveItem {
    std::string name;
    std::string caption;
    int64_t id = 0;
};

struct TMotorUnitRecord {
    std::string unit_name;
    std::string device_unit_container;
    std::string device_unit_name;
};

struct TMotorUnitMapping {
    std::string motor_name;
    std::vector<TMotorUnitRecord> records;
};

class TDriveService : public devices::TDeviceService {
public:
    TDriveService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TDriveService() override;
    const char* ClassName() const override { return "TDriveService"; }

    // State 0: without a "ModuleService" in the device, logs "couldn't start drive service:
    // module service does not exist" and enters state 4; otherwise empties the lists, shows the
    // "Drive" node and enters state 1. State 1: once the module service runs, reads the drive
    // data of its descriptions in module order and enters state 2. Never pending.
    void Start(bool& pending) override;
    // State 2: takes the "Drive" node away; state 0.
    void Stop(bool& pending) override;
    void Kill() override;

    int PortCount() const noexcept { return static_cast<int>(ports_.size()); }
    const TDriveItem& PortAt(int index) const { return ports_.at(static_cast<size_t>(index)); }
    int MotorCount() const noexcept { return static_cast<int>(motors_.size()); }
    const TDriveItem& MotorAt(int index) const { return motors_.at(static_cast<size_t>(index)); }
    const std::vector<TMotorUnitMapping>& Mapping() const noexcept { return mapping_; }

    // The DeviceUnitContainer or DeviceUnitName of the first mapping record of the motor whose
    // UnitName is unit_name; empty when the motor or the unit is not mapped.
    std::string GetUnitContainer(std::string_view motor_name, std::string_view unit_name) const;
    std::string GetDeviceUnitName(std::string_view motor_name, std::string_view unit_name) const;

    devices::TModelItem& Node() noexcept { return node_; }

private:
    void ShowNode();
    void RemoveNode();
    void ReadDriveData(const script::TSLDictionary& description);
    const TMotorUnitRecord* FindRecord(std::string_view motor_name, std::string_view unit_name) const;

    devices::TDeviceService* module_service_ = nullptr;
    std::vector<TDriveItem> ports_;
    std::vector<TDriveItem> motors_;
    std::vector<TMotorUnitMapping> mapping_;
    devices::TModelItem node_;
    bool node_shown_ = false;
};

}  // namespace tarvik::units
