// Integer handles for script objects: the form in which objtoint and inttoobj hand objects to
// script classes and take them back.
//
// A handle is a number drawn from a process-wide counter, never an address, so an integer that
// was never handed out is recognised and refused instead of being dereferenced. The same object
// always answers the same handle, so handles compare like the identities of their objects. The
// table retains an object once more every time it hands out its handle and never lets go: the
// object stays valid for as long as anyone may still present the handle. Main thread only, like
// all script objects.
#pragma once

#include <cstdint>

#include "script/objects/object.h"

namespace tarvik::script {

// The handle of obj, retaining obj once more.
int64_t ObjectToHandle(TSLObject& obj);
// The object of a handle, or nullptr when the integer is no handle.
TSLObject* ObjectOfHandle(int64_t handle) noexcept;

}  // namespace tarvik::script
