// Test fixture for devices: a main configuration with device and service profiles, a device
// manager with the fake service kinds registered, and helpers to build and run devices.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/device_configuration.h"
#include "devices/device_manager.h"
#include "devices_fixture.h"
#include "fake_service.h"
#include "script/notation/notation.h"

namespace tarvik::devices::testing {

inline const char* const kTestConfig = R"([D
  /Devices [D /Profiles [D
    /Online [D /DeviceType 'Online' /DevVars [D /PortName 'COM3' /UserName 'USER' ]
      /HelpTextDict [D /Name 'The controller' /Skipped 7 ]
      /Services [A [D /Name 'ParameterService' /Profile 'SP\Parameter' ] [D /Name 'Missing' /Profile 'SP\Nowhere' ]
                   [D /Name 'Odd' /Profile 'SP\Unknown' ] [D /Name 'TalkService' /Profile 'SP\Talk' ] ] ]
    /Bare [D /DeviceType 'Offline' /Services [A ] ]
    /Failing [D /DeviceType 'Online' /Services [A [D /Name 'TalkService' /Profile 'SP\ThrowingTalk' ] ] ]
    /Weird [D /DeviceType 'Mars' ]
  ] ]
  /SP [D
    /Talk [D /Name 'TalkService' /Caption 'Talk' /HelpTextDict [D /Caption 'The link' ] ]
    /Module [D /Name 'ModuleService' /Caption 'Module' /Requires [A 'TalkService' ] ]
    /Unit [D /Name 'unitservice' /Caption 'Units' ]
    /Parameter [D /Name 'ParameterService' /Requires [A 'ModuleService' 'UnitService' 'TalkService' ] ]
    /PendingTalk [D /Name 'TalkService' /Mode 'Pending' ]
    /PendingUnit [D /Name 'UnitService' /Mode 'Pending' ]
    /ErrorStatus [D /Name 'StatusService' /Mode 'Error' ]
    /ThrowingStatus [D /Name 'StatusService' /Mode 'Throw' ]
    /ThrowingTalk [D /Name 'TalkService' /Mode 'Throw' ]
    /ErrorModule [D /Name 'ModuleService' /Mode 'Error' ]
    /Selfish [D /Name 'UnitService' /Requires [A 'UnitService' ] ]
    /Unknown [D /Name 'NoSuchService' ]
  ]
])";

class DeviceTest : public DevicesTest {
protected:
    DeviceTest() : manager_(device_config_) {
        Configure(kTestConfig);
        for (const char* kind : {"TalkService", "ModuleService", "UnitService", "ParameterService", "StatusService"})
            manager_.RegisterDeviceService(kind, ServiceClassOf<TFakeService>());
        TFakeService::Calls().clear();
    }

    // Makes the decoded text the main configuration's content.
    void Configure(const std::string& text) {
        script::Ref<script::TSLObject> root = script::DecodeText(text);
        auto& parsed = *script::Cast<script::TSLDictionary>(root.get());
        config_.Root().Clear();
        for (int32_t i = 0; i < parsed.GetCount(); ++i)
            config_.Root().SetObjWithName(parsed.GetNameAtIndex(i), parsed.GetObjAtIndex(i));
    }

    // A device of the "Bare" profile with the named services from these service profiles.
    TDevice& Build(const std::string& name, const std::vector<std::pair<std::string, std::string>>& services) {
        TDevice& d = manager_.CreateDevice(name, "Bare");
        for (const auto& [service, profile] : services) d.CreateService(service, manager_.ServiceProfile("SP\\" + profile));
        return d;
    }

    // Runs a sequence to its end; answers how often the completion was called.
    int Run(TDevice& d, void (TDevice::*sequence)(TDevice::CompletionEvent)) {
        int done = 0;
        (d.*sequence)([&done](TDevice&) { ++done; });
        RunIdle();
        return done;
    }

    app::TProgramRegistry config_;
    app::TRegistryDeviceConfiguration device_config_{config_};
    TDeviceManager manager_;
};

}  // namespace tarvik::devices::testing
