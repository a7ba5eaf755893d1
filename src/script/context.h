// The abstract interpreter context as the object layer sees it: built-in procedures and script
// class methods reach the operand stack through it.
#pragma once

#include "script/composite.h"

namespace tarvik::script {

class TContextInterface;

class TSLContext : public TSLObject {
    TSL_CLASS(TSLContext, TSLObject)

    using TSLObject::TSLObject;
    virtual TSLStack& OperandStack() noexcept = 0;
    virtual TContextInterface& Interface() noexcept = 0;
};

}  // namespace tarvik::script
