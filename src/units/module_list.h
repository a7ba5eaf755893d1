// What the drive service reads from the device's module service: the module descriptions in
// module order.
#pragma once

#include "devices/device_service.h"
#include "script/objects/dictionary.h"

namespace tarvik::units {

class TModuleList {
public:
    virtual ~TModuleList() = default;
    virtual int ModuleCount() const = 0;
    // The description of module index (0 .. ModuleCount − 1); nullptr when none was loaded.
    virtual const script::TSLDictionary* ModuleDescription(int index) const = 0;
};

// The module list the device's module service offers, or nullptr when it offers none.
const TModuleList* ModuleListOf(const devices::TDeviceService& module_service);

}  // namespace tarvik::units
