// The parameter view's source and directory for a project tree node.
#include "params/parameter_service.h"
#include "params/parameter_view_source.h"

namespace tarvik::params {

// Gives an empty target when the device has no parameter service, or when neither the root nor any
// parameter owns this tree node. Otherwise the first parameter found with this node wins, and
// setting stop ends the walk.
TParameterViewTarget FindParameterViewTarget(devices::TDevice& device, const devices::TModelItem& node) {
    TParameterService* service = FindParameterService(device);
    if (!service) return {};
    TParameter* directory = service->Root().TreeNode() == &node ? &service->Root() : nullptr;
    if (!directory)
        service->ForEachParameter([&](TParameter& p, bool& stop) {
            if (p.TreeNode() != &node) return;
            directory = &p;
            stop = true;
        });
    if (!directory) return {};
    return {service, directory};
}

}  // namespace tarvik::params
