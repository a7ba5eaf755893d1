/*
 * Registers TStatusService under the name "StatusService" with the device manager when the
 * start-up runs this "status" row of its subsystem list.
 */
#include "status/subsystem.h"

#include "devices/device_manager.h"
#include "status/status_service.h"

namespace tarvik::status {

const devices::TSubsystem kSubsystem{"status", [](devices::TSubsystems& s) {
                                         s.Devices().RegisterDeviceService("StatusService",
                                                                           devices::ServiceClassOf<TStatusService>());
                                     }};

}  // namespace tarvik::status
