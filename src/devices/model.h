// What the views of devices are built from: project tree nodes and property-inspector entries.
// Data only; the window system draws them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::devices {

// A node of the project tree. Parents do not own their children: the object a node stands for
// owns it and takes it out of its parent before freeing it.
struct TModelItem {
    std::string caption;
    std::string text;
    int image_index = 0;
    // Answers the named values a view may show for the node (a device's variables).
    std::function<std::string(const std::string&)> lookup;
    // The kind of information view the node shows, named by the library that owns the node
    // (empty: none). The window system makes the views, one factory per kind.
    std::string view_kind;
    std::vector<TModelItem*> children;
    // The attribute character (parameter directories: 0x40 for a "DEVELOPER" login, else 0x20)
    // and the access masks of columns 0 to 3, which the views test against the user's mask.
    uint8_t attribute = 4;
    uint8_t access_masks[4] = {0x7B, 0, 0, 0};

    void Remove(const TModelItem* child) {
        std::erase(children, child);
    }
};

enum class TPropertyKind { ReadOnlyString, HelpText };

struct TPropertyEntry {
    TPropertyKind kind;
    std::string name;
    // ReadOnlyString: the current value; HelpText: nothing.
    std::function<std::string()> value;
    std::string help;  // HelpText only
};

struct TPropertyList {
    std::string group;
    std::vector<TPropertyEntry> entries;
};

}  // namespace tarvik::devices
