// Finding the module list of a module service.
#include "units/module_list.h"

namespace tarvik::units {

const TModuleList* ModuleListOf(const devices::TDeviceService& module_service) {
    return dynamic_cast<const TModuleList*>(&module_service);
}

}  // namespace tarvik::units
