// TUnitService ("UnitService"): the device units of a controller's firmware, gathered from its
// module descriptions and looked up by UUID; a "Units" node under the device while it runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/device_service.h"
#include "devices/model.h"
#include "devices/service.h"
#include "units/device_unit.h"

namespace tarvik::units {

class TUnitService : public devices::TDeviceService {
public:
    TUnitService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TUnitService() override;
    const char* ClassName() const override { return "TUnitService"; }

    // Needs no other service and never answers pending.
    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override;

    // Adds a device unit for each entry of the description's Units array (when it has one) whose
    // UUID is not known yet: the first description of a UUID wins. A bad entry raises its error
    // (a missing key, a wrong kind, scale 0); the units before it stay.
    void AddUnits(const script::TSLDictionary& description);
    // nullptr when no unit has that UUID.
    const TDeviceUnit* FindDeviceUnit(int32_t uuid) const;
    int DeviceUnitCount() const noexcept { return static_cast<int>(units_.size()); }

    devices::TServiceProvider& Provider() noexcept { return provider_; }
    devices::TModelItem& Node() noexcept { return node_; }

private:
    void RemoveNode();

    std::map<std::string, std::unique_ptr<TDeviceUnit>> units_;  // by the decimal text of the UUID
    devices::TModelItem node_;
    bool node_shown_ = false;
    devices::TServiceProvider provider_;
};

}  // namespace tarvik::units
