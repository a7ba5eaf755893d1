// The login dialog model's port selection.
#include "ui/login_dialog.h"

#include "platform/text_format.h"

namespace tarvik::ui {

std::string TLoginDialogModel::SelectedPortName() const {
    switch (interface) {
        case TLoginInterface::CAN: return "CAN";
        case TLoginInterface::Offline: return "";
        case TLoginInterface::RS232: break;
    }
    // Only RS232 uses port_index; an index outside ports, including any index when the list is
    // empty, gives "".
    if (port_index < 0 || static_cast<size_t>(port_index) >= ports.size()) return "";
    return ports[static_cast<size_t>(port_index)].name;
}

void TLoginDialogModel::SelectPortByName(const std::string& name) {
    // Reset first so that no match leaves the first port; with duplicate names the first match
    // wins.
    port_index = 0;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (EqualsIgnoreCase(ports[i].name, name)) {
            port_index = static_cast<int>(i);
            return;
        }
    }
}

}  // namespace tarvik::ui
