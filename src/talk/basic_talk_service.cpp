// The basic Talk service and its registration.
#include "talk/basic_talk_service.h"

#include "devices/device.h"
#include "devices/device_manager.h"

namespace tarvik::talk {

TBasicTalkService::TBasicTalkService(devices::TDevice& device, script::TSLDictionary& profile)
    : TTalkService(device, profile) {}

void RegisterTalkServices(devices::TDeviceManager& manager) {
    manager.RegisterDeviceService("TalkService", devices::ServiceClassOf<TBasicTalkService>());
}

TBasicTalkService* FindTalkService(const devices::TDevice& device) {
    // nullptr both when no service has that name and when it is not a TBasicTalkService.
    return dynamic_cast<TBasicTalkService*>(device.FindService("TalkService"));
}

// Only a device of the Online type can talk; it also needs a TalkService that exists and reports
// itself online.
bool TalksToController(const devices::TDevice& device) {
    if (device.Type() != devices::TDeviceType::Online) return false;
    const TBasicTalkService* talk = FindTalkService(device);
    return talk && talk->Online();
}

}  // namespace tarvik::talk
