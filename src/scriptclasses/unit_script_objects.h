// "UnitService" and "DriveService": a device's units and its drive's ports and motors for
// scripts. Each object keeps the name of the device it connected to and looks device and service
// up on every call, so a device deleted meanwhile is a script error, never a dangling pointer.
#pragma once

#include <string>

#include "devices/service.h"
#include "scriptclasses/native_class.h"

namespace tarvik::units {
class TDeviceUnit;
class TDriveService;
class TUnitService;
}  // namespace tarvik::units

namespace tarvik::scriptclasses {

class TUnitScriptObject {
public:
    static constexpr const char* kClassName = "TUnitScriptObject";

    explicit TUnitScriptObject(script::TContextInterface&) {}

    void Connect(script::TContextInterface& c);
    void Disconnect(script::TContextInterface& c);
    void GetOffset(script::TContextInterface& c);
    void GetScale(script::TContextInterface& c);
    void GetBaseUnit(script::TContextInterface& c);
    void GetCaption(script::TContextInterface& c);
    void NoEffect(script::TContextInterface& c);
    void GetSize(script::TContextInterface& c);

private:
    // The connected device's unit service: "<class>.<method>: not connected" before Connect.
    units::TUnitService& Service(const char* method) const;
    // Pops a UUID and answers its unit: "<class>.<method>: unit with UUID %d not found".
    const units::TDeviceUnit& PopUnit(script::TContextInterface& c, const char* method) const;

    std::string device_;  // empty: not connected
    devices::TServiceClient client_;
};

class TDriveScriptObject {
public:
    static constexpr const char* kClassName = "TDriveScriptObject";

    explicit TDriveScriptObject(script::TContextInterface&) {}

    void Connect(script::TContextInterface& c);
    void Disconnect(script::TContextInterface& c);
    void PortCount(script::TContextInterface& c);
    void IndexOfPortName(script::TContextInterface& c);
    void IndexOfPortID(script::TContextInterface& c);
    void PortName(script::TContextInterface& c);
    void PortID(script::TContextInterface& c);
    void MotorCount(script::TContextInterface& c);
    void IndexOfMotorName(script::TContextInterface& c);
    void IndexOfMotorID(script::TContextInterface& c);
    void MotorName(script::TContextInterface& c);
    void MotorID(script::TContextInterface& c);
    void UnitContainer(script::TContextInterface& c);
    void DeviceUnit(script::TContextInterface& c);

private:
    units::TDriveService& Service(const char* method) const;

    std::string device_;  // empty: not connected
};

script::TScriptClass& UnitScriptClass();

script::TScriptClass& DriveScriptClass();

}  // namespace tarvik::scriptclasses
