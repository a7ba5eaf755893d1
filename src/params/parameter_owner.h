// TParameterOwner: what a parameter needs from the service that owns it (the device's parameter
// service): its list, its read and write procedures and queues, the device's units, user and
// name. The parameter types use nothing else of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/model.h"
#include "devices/service.h"
#include "units/device_unit.h"

namespace tarvik::params {

class TParameter;

class TParameterOwner {
public:
    virtual ~TParameterOwner() = default;

    // Takes a new parameter into the list under `key` (the decimal text of its UPID, "_ROOT" for a
    // root). Raises when the key is taken; the parameter is freed then.
    virtual TParameter& AddParameter(const std::string& key, std::unique_ptr<TParameter> parameter) = 0;

    // The procedures a parameter's Update, Modify and Invalidate ask for.
    virtual void ParameterUpdate(devices::TServiceClient* client, TParameter& parameter) = 0;
    virtual void ParameterModify(devices::TServiceClient* client, TParameter& parameter) = 0;
    virtual void ParameterInvalidate(devices::TServiceClient* client, TParameter& parameter) = 0;

    // A read request (mode byte, UPID low and high byte) for the read queue, and a write request
    // (the same header and the value's bytes) for the write queue; the answer comes back through
    // the parameter's ReadDone and WriteDone.
    virtual void QueueRead(TParameter& parameter, std::vector<uint8_t> request) = 0;
    virtual void QueueWrite(TParameter& parameter, std::vector<uint8_t> request) = 0;

    // The device unit of a UUID, nullptr when the device has none.
    virtual const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const = 0;
    // The device's UserName variable.
    virtual std::string UserName() const = 0;
    // Sets the device's caption (the string parameter that names the device).
    virtual void ChangeDeviceName(const std::string& caption) = 0;
};

}  // namespace tarvik::params
