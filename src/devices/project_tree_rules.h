// The project tree's rules, apart from any window system: which nodes a login shows, how a view
// finds a named value (the nearest node up the path that knows it), and the word a device's
// state shows as beside its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/device.h"
#include "devices/model.h"

namespace tarvik::devices {

// The access bits of a node's masks: what each login level may do with it.
inline constexpr uint8_t kUserAccess = 0x1B;
inline constexpr uint8_t kServiceAccess = 0x20;
inline constexpr uint8_t kDeveloperAccess = 0x40;
// The attribute character of a node made under a "DEVELOPER" login, and under any other.
inline constexpr uint8_t kDeveloperLoginAttribute = 0x40;
inline constexpr uint8_t kOtherLoginAttribute = 0x20;

// A node readable only at the "DEVELOPER" level shows only when it was made under a developer's
// login; every other node shows when any level may read it.
bool NodeShown(const TModelItem& node);

// The nodes from below `root` along `captions`, each a shown child of the one before; empty when
// the path leads nowhere.
std::vector<TModelItem*> NodesAlong(TModelItem& root, const std::vector<std::string>& captions);

// The value of `name` as the nearest node of `nodes` (root first) that answers it; "" when none.
std::string FindVariableUp(const std::vector<TModelItem*>& nodes, const std::string& name);

// "online", "stopped", ...
const char* DeviceStateText(TDeviceState state);

}  // namespace tarvik::devices
