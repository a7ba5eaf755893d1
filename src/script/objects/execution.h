// TSLContext as the objects see it: the abstract context that executable objects run on. The
// interpreter's context implements it; the object library only hands it what is to run.
#pragma once

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

class TContextInterface;

class TSLContext : public TSLObject {
    TSL_CLASS(TSLContext, TSLObject)

    using TSLObject::TSLObject;
    virtual TSLStack& OperandStack() noexcept = 0;
    virtual TContextInterface& Interface() noexcept = 0;
    // Runs the block: its tokenizer goes on the execution stack.
    virtual void RunBlock(TSLBlock& block) = 0;
    // Calls the procedure: its tokenizer goes on the execution stack.
    virtual void RunProcedure(TSLProcedure& procedure) = 0;
};

}  // namespace tarvik::script
