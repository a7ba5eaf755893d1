// The Talk interface factory and its registration.
#include "talk/talk_interface_factory.h"

#include <algorithm>

#include "devices/device_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "runtime/object_registry.h"
#include "talk/basic_talk_service.h"

namespace tarvik::talk {

TTalkInterfaceFactoryImplementation::TTalkInterfaceFactoryImplementation(devices::TDeviceManager& devices)
    : devices_(devices) {
    // The pointer is cast to the interface type before registering, so the void pointer that
    // CurrentTalkInterfaceFactory casts back has that same type; the one name serves as both
    // arguments.
    runtime::RegisterObject(kTalkInterfaceFactoryName, kTalkInterfaceFactoryName, static_cast<TTalkInterfaceFactory*>(this));
}

TTalkInterfaceFactoryImplementation::~TTalkInterfaceFactoryImplementation() {
    // The same pointer as at registration is removed, so CurrentTalkInterfaceFactory raises again
    // once the factory is gone.
    runtime::UnregisterObject(kTalkInterfaceFactoryName, static_cast<TTalkInterfaceFactory*>(this));
}

TTalkInterface& TTalkInterfaceFactoryImplementation::CreateInterface(const std::string& device_name) {
    // Errors of the device manager's lookup propagate unchanged; only a service of another class
    // is turned into EInvalidCast below.
    devices::TDeviceService& service = devices_.GetDeviceService(device_name, "TalkService");
    auto* talk = dynamic_cast<TBasicTalkService*>(&service);
    if (!talk) throw EInvalidCast();
    // The factory owns each interface through its unique pointer; the returned reference survives
    // later growth of the vector because only the pointers move.
    interfaces_.push_back(std::make_unique<TTalkInterfaceImplementation>(*talk));
    return *interfaces_.back();
}

void TTalkInterfaceFactoryImplementation::ReleaseInterface(TTalkInterface& interface) {
    auto it = std::find_if(interfaces_.begin(), interfaces_.end(), [&](const auto& i) { return i.get() == &interface; });
    if (it == interfaces_.end()) throw Exception(Format("%s.ReleaseInterface: unknown interface", ClassName()));
    // Erasing destroys the interface; one the factory did not make is refused above and nothing is
    // removed.
    interfaces_.erase(it);
}

TTalkInterfaceFactory& CurrentTalkInterfaceFactory() {
    // The lookup uses the same name for both arguments, as the constructor registered it.
    void* found = runtime::FindObject(kTalkInterfaceFactoryName, kTalkInterfaceFactoryName);
    if (!found) throw Exception("TalkInterfaceFactory not created!");
    return *static_cast<TTalkInterfaceFactory*>(found);
}

}  // namespace tarvik::talk
