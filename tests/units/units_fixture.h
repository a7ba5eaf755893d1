// Test fixture for the unit and drive services: a device manager over a small main
// configuration, with the unit and drive service kinds and a module service that offers
// descriptions the test decodes.
#pragma once

#include <string>
#include <vector>

#include "app/device_configuration.h"
#include "devices/device_manager.h"
#include "devices/devices_fixture.h"
#include "script/notation/notation.h"
#include "units/module_list.h"
#include "units/register_units.h"

namespace tarvik::units::testing {

// Starts in two passes, as a module service that reads its modules does, and offers the
// descriptions it was given.
class TFakeModuleService : public devices::TDeviceService, public TModuleList {
public:
    TFakeModuleService(devices::TDevice& device, script::TSLDictionary& profile) : TDeviceService(device, profile) {}
    void Start(bool&) override {
        SetState(State() == devices::TServiceState::Stopped ? devices::TServiceState::Starting
                                                            : devices::TServiceState::Started);
    }
    void Stop(bool&) override { SetState(devices::TServiceState::Stopped); }
    void Kill() override { SetState(devices::TServiceState::Stopped); }
    int ModuleCount() const override { return static_cast<int>(Descriptions().size()); }
    const script::TSLDictionary* ModuleDescription(int index) const override {
        return script::Cast<script::TSLDictionary>(Descriptions().at(static_cast<size_t>(index)).get());
    }
    static std::vector<script::Ref<script::TSLObject>>& Descriptions() {
        static std::vector<script::Ref<script::TSLObject>> descriptions;
        return descriptions;
    }
};

inline const char* const kUnitsConfig = R"([D
  /Devices [D /Profiles [D
    /Box [D /DeviceType 'Offline' /Services [A [D /Name 'DriveService' /Profile 'SP\Drive' ]
        [D /Name 'UnitService' /Profile 'SP\Unit' ] [D /Name 'ModuleService' /Profile 'SP\Module' ] ] ]
    /Lonely [D /DeviceType 'Offline' /Services [A [D /Name 'DriveService' /Profile 'SP\Drive' ] ] ]
  ] ]
  /SP [D
    /Module [D /Name 'ModuleService' ]
    /Drive [D /Name 'DriveService' /Caption 'Drive' ]
    /Unit [D /Name 'UnitService' /Caption 'Units' ]
  ]
])";

class UnitsServiceTest : public devices::testing::DevicesTest {
protected:
    UnitsServiceTest() : manager_(device_config_) {
        script::Ref<script::TSLObject> root = script::DecodeText(kUnitsConfig);
        auto& parsed = *script::Cast<script::TSLDictionary>(root.get());
        for (int32_t i = 0; i < parsed.GetCount(); ++i)
            config_.Root().SetObjWithName(parsed.GetNameAtIndex(i), parsed.GetObjAtIndex(i));
        RegisterUnitServices(manager_);
        manager_.RegisterDeviceService("ModuleService", devices::ServiceClassOf<TFakeModuleService>());
        TFakeModuleService::Descriptions().clear();
    }
    ~UnitsServiceTest() override { TFakeModuleService::Descriptions().clear(); }

    void AddDescription(const std::string& text) { TFakeModuleService::Descriptions().push_back(script::DecodeText(text)); }

    // Creates the device and runs its start to the end.
    devices::TDevice& StartDevice(const std::string& name, const std::string& profile) {
        devices::TDevice& d = manager_.CreateDevice(name, profile);
        d.CreateServices();
        RunSequence(d, &devices::TDevice::StartupServices);
        return d;
    }
    void RunSequence(devices::TDevice& d, void (devices::TDevice::*sequence)(devices::TDevice::CompletionEvent)) {
        bool done = false;
        (d.*sequence)([&done](devices::TDevice&) { done = true; });
        RunIdle();
        ASSERT_TRUE(done);
    }

    app::TProgramRegistry config_;
    app::TRegistryDeviceConfiguration device_config_{config_};
    devices::TDeviceManager manager_;
};

}  // namespace tarvik::units::testing
