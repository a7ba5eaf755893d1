// TScopeServiceCollection: the oscilloscope's three Talk patterns, bound to a device's Talk
// service: set-up commands (133), queries whose answers carry data (132) and control commands
// (134). Each request carries up to 255 bytes after its message number.
#pragma once

#include "scope/osci_protocol.h"
#include "talk/talk_patterns.h"

namespace tarvik::scope {

class TScopeServiceCollection {
public:
    explicit TScopeServiceCollection(talk::TTalkService& talk)
        : setup_(&talk, kScopeSetup), query_(&talk, kScopeQuery), control_(&talk, kScopeControl) {}

    const char* ClassName() const { return "TScopeServiceCollection"; }
    talk::TCustomPattern& Setup() noexcept { return setup_; }
    talk::TCustomPattern& Query() noexcept { return query_; }
    talk::TCustomPattern& Control() noexcept { return control_; }

private:
    talk::TCustomPattern setup_;
    talk::TCustomPattern query_;
    talk::TCustomPattern control_;
};

}  // namespace tarvik::scope
