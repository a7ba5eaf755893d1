// What the module service asks of a device's "StatusService": whether the controller firmware
// runs, and to stop it. The status service implements it; until a device has one, its firmware
// counts as not running.
#pragma once

#include <cstdint>

namespace tarvik::devices {
class TServiceProvider;
}

namespace tarvik::modules {

class TFirmwareStatus {
public:
    static constexpr uint16_t kNoAnswerYet = 1;
    static constexpr uint16_t kConnectionLost = 2;
    static constexpr uint16_t kValid = 0x8000;
    static constexpr uint16_t kRunning = 0x4000;

    virtual ~TFirmwareStatus() = default;
    // The controller's status word, or one of the two markers.
    virtual uint16_t Status() const = 0;
    virtual void StopFirmware() = 0;
    // Its clients are told whenever the status changes.
    virtual devices::TServiceProvider& StatusProvider() = 0;

    bool IsRunning() const { return !IsMarker() && (Status() & kRunning) != 0; }
    // A valid status without the running bit.
    bool IsStopped() const { return !IsMarker() && (Status() & kValid) != 0 && (Status() & kRunning) == 0; }
    bool ConnectionLost() const { return Status() == kConnectionLost; }

private:
    bool IsMarker() const { return Status() == kNoAnswerYet || Status() == kConnectionLost; }
};

}  // namespace tarvik::modules
