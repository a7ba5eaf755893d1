// A stand-in "StatusService" for the services that ask one whether the controller firmware runs
// and ask it to stop: its status word is set by the test, its clients told of every change.
#pragma once

#include <cstdint>

#include "devices/device_service.h"
#include "devices/service.h"
#include "modules/firmware_status.h"

namespace tarvik::testing {

class FakeStatusService final : public devices::TDeviceService, public modules::TFirmwareStatus {
public:
    using TDeviceService::TDeviceService;
    void Start(bool&) override { SetState(devices::TServiceState::Started); }
    void Stop(bool&) override { SetState(devices::TServiceState::Stopped); }
    void Kill() override {}
    uint16_t Status() const override { return status; }
    void StopFirmware() override {
        ++stop_requests;
        if (stops_at_once) SetStatus(static_cast<uint16_t>(status & ~kRunning));
    }
    devices::TServiceProvider& StatusProvider() override { return provider; }
    void SetStatus(uint16_t value) {
        status = value;
        provider.BeginUpdate();
        provider.EndOfUpdate();
    }

    uint16_t status = kValid;
    bool stops_at_once = true;
    int stop_requests = 0;
    devices::TServiceProvider provider;
};

}  // namespace tarvik::testing
