/*
 * Registers the Talk service kinds with the devices and gives the subsystems a Talk interface
 * factory built over them to keep.
 */
#include "talk/subsystem.h"

#include "talk/basic_talk_service.h"
#include "talk/talk_interface_factory.h"

namespace tarvik::talk {

const devices::TSubsystem kSubsystem{"talk", [](devices::TSubsystems& s) {
    RegisterTalkServices(s.Devices());
    s.Keep(std::make_unique<TTalkInterfaceFactoryImplementation>(s.Devices()));
}};

}  // namespace tarvik::talk
