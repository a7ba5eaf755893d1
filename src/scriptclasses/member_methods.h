// Method tables over member functions: the device classes' native objects do their work in
// member functions, and their tables name them.
#pragma once

#include <memory>

#include "scriptclasses/native_class.h"

namespace tarvik::scriptclasses {

// The table entry's function for a member function of the native object.
template <class Object, void (Object::*Method)(TContextInterface&)>
void CallMember(Object& object, TContextInterface& context) {
    (object.*Method)(context);
}

// The creation function of a class whose object's constructor pops its creation operands.
template <class Object>
std::unique_ptr<Object> CreateFromOperands(TContextInterface& context, intptr_t) {
    return std::make_unique<Object>(context);
}

}  // namespace tarvik::scriptclasses
