// Watch lists: the user's own sections of a device's variables, filled with copies of declared
// variables, parameters by UPID or items by address and type, and emptied item by item. Every
// change goes through the variable service, so its views follow.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::variables {

class TVarItem;
class TVariableService;

// A copy of `source` (class, name, caption, addressing, unit, display mode) at the end of the
// user section `section`, which is made when it does not exist. Raises "'<section>' is not a
// user section" and "'<section>' already holds '<name>'".
TVarItem& AddWatch(TVariableService& service, const std::string& section, const TVarItem& source);
// A parameter's value by its UPID: `type` a variable class ("UInt16", "SInt32", "Bool", ...),
// named by the decimal UPID, with the parameter's caption and device unit.
TVarItem& AddWatchByUPID(TVariableService& service, const std::string& section, int32_t upid,
                         const std::string& caption, const std::string& type, int32_t uuid);
// An item by its RAM address ("0012:0340", with ".bit" for "Bool16") and variable class.
TVarItem& AddWatchByAddress(TVariableService& service, const std::string& section, const std::string& name,
                            const std::string& address, const std::string& type);
// Removes an item of a user section.
void RemoveWatch(TVariableService& service, const std::string& section, const std::string& name);

}  // namespace tarvik::variables
