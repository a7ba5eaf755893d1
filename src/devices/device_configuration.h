// What devices read of the main configuration: its root and dictionaries by backslash path. The
// application's configuration registry provides it, so devices need not depend on the shell.
#pragma once

#include <string_view>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::devices {

class TDeviceConfiguration {
public:
    virtual ~TDeviceConfiguration() = default;
    virtual script::TSLDictionary& Root() const = 0;
    // The dictionary at a path such as "ServiceProfiles\TalkService"; raises when there is none.
    virtual script::TSLDictionary* GetDirKey(std::string_view path) const = 0;
};

}  // namespace tarvik::devices
