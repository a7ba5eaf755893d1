// TParameterViewSource: what a parameter view needs of its device's parameter service: the
// provider it is a client of, the read and write procedures, the failures of the last procedure
// and the login's access mask.
#pragma once

#include <cstdint>
#include <string>

#include "devices/service.h"

namespace tarvik::params {

class TParameterViewSource {
public:
    virtual ~TParameterViewSource() = default;

    virtual devices::TServiceProvider& Provider() = 0;
    // The client procedures (the service's protocol errors are raised as they are).
    virtual void PrepareUpdate(devices::TServiceClient* client) = 0;
    virtual void ExecuteUpdate(devices::TServiceClient* client) = 0;
    virtual void PrepareModify(devices::TServiceClient* client) = 0;
    virtual void ExecuteModify(devices::TServiceClient* client) = 0;
    // The message of the last procedure's failed read or write of a UPID; empty when it did not
    // fail.
    virtual std::string FailureOf(int32_t upid, bool write) const = 0;
    // Whether procedures reach a controller; offline, reading again would put every value back
    // to its default, so a view does not.
    virtual bool Online() const = 0;
    // The access mask of the device's login (3 "USER", 12 "SERVICE", 48 "DEVELOPER").
    virtual uint8_t AccessMask() const = 0;
};

}  // namespace tarvik::params
