// Variable items made from parameters: where the parameter tree and the variable sections meet,
// so that neither library needs the other.
#pragma once

namespace tarvik::params {
class TParameter;
}
namespace tarvik::variables {
class TDirItem;
class TVarItem;
class TVariableService;
}  // namespace tarvik::variables

namespace tarvik::paramvars {

// A UPID item made from a parameter, put into the section after `position` (-1: at the end): its
// permission (without the write bits when the parameter is not writable), address usage and
// UPID; the caption "<name> (XXXXh)"; for integer parameters the scaling, limits, default and
// UUID; for strings MaxSize; radio directories become UInt16 items in DEC. Other kinds raise.
variables::TVarItem& AddItemFromParameter(variables::TVariableService& service, variables::TDirItem& dir,
                                          const params::TParameter& parameter, int position = -1);

}  // namespace tarvik::paramvars
