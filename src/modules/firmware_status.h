// What the module service asks of a device's "StatusService": whether the controller firmware
// runs, and to stop it. The status service implements it; until a device has one, its firmware
// counts as not running.
#pragma once

#include <cstdint>

namespace tarvik::devices {
class TServiceProvider;
}

namespace tarvik::modules {

// Whether the status holds a controller's word or stands for a missing answer. Kept apart from
// the word, so that a controller answering 1 or 2 is not taken for a lost connection.
enum class TStatusMarker : uint8_t { None, NoAnswerYet, ConnectionLost };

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
    // A status that only stands for the two markers reads them from its value.
    virtual TStatusMarker Marker() const {
        if (Status() == kNoAnswerYet) return TStatusMarker::NoAnswerYet;
        if (Status() == kConnectionLost) return TStatusMarker::ConnectionLost;
        return TStatusMarker::None;
    }

    bool IsRunning() const { return !IsMarker() && (Status() & kRunning) != 0; }
    // A valid status without the running bit.
    bool IsStopped() const { return !IsMarker() && (Status() & kValid) != 0 && (Status() & kRunning) == 0; }
    bool ConnectionLost() const { return Marker() == TStatusMarker::ConnectionLost; }
    bool IsMarker() const { return Marker() != TStatusMarker::None; }
};

}  // namespace tarvik::modules
