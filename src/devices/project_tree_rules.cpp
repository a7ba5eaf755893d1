// The project tree's rules.
#include "devices/project_tree_rules.h"

#include <algorithm>

namespace tarvik::devices {

// When the developer-login bit is set in attribute, developer access joins user and service access
// as allowed readers. The node is shown when column 0's mask shares any bit with those readers.
bool NodeShown(const TModelItem& node) {
    const uint8_t readers = (node.attribute & kDeveloperLoginAttribute)
                                ? kUserAccess | kServiceAccess | kDeveloperAccess
                                : kUserAccess | kServiceAccess;
    return (node.access_masks[0] & readers) != 0;
}

// Walks one level per caption, matching the exact, case-sensitive caption among shown children
// only. A step that finds nothing gives an empty result, never a partial path. The root itself is
// not included, so an empty captions list also gives an empty result.
std::vector<TModelItem*> NodesAlong(TModelItem& root, const std::vector<std::string>& captions) {
    std::vector<TModelItem*> nodes;
    TModelItem* node = &root;
    for (const std::string& caption : captions) {
        const auto at = std::find_if(node->children.begin(), node->children.end(),
                                     [&](const TModelItem* c) { return c->caption == caption && NodeShown(*c); });
        if (at == node->children.end()) return {};
        node = *at;
        nodes.push_back(node);
    }
    return nodes;
}

// Searches from the deepest node upward. The first non-empty value wins; an empty value counts as
// not found, so the search goes on to the parent.
std::string FindVariableUp(const std::vector<TModelItem*>& nodes, const std::string& name) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (!(*it)->lookup) continue;
        if (std::string value = (*it)->lookup(name); !value.empty()) return value;
    }
    return {};
}

// Started reads "online" and Destroying reads "closing"; a value outside the enumerators gives "".
const char* DeviceStateText(TDeviceState state) {
    switch (state) {
        case TDeviceState::Stopped: return "stopped";
        case TDeviceState::Starting: return "starting";
        case TDeviceState::Started: return "online";
        case TDeviceState::Stopping: return "stopping";
        case TDeviceState::Error: return "error";
        case TDeviceState::Destroying: return "closing";
        case TDeviceState::GoingOffline: return "going offline";
    }
    return "";
}

}  // namespace tarvik::devices
