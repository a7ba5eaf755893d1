// The interpreter context: the operand, execution and dictionary stacks, the namespaces, the
// state of a resumable run, and the facades that built-ins and script classes work through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/objects/execution.h"

namespace tarvik::script {

class TSLTokenizer;
class TContextInterface;

enum class TContextState : uint8_t {
    Idle = 0,
    Running = 1,
    Waiting = 2,
    Continuing = 3,
    AtBreakpoint = 4,
    Yielded = 5,
    Finished = 6,
};

// A callback with its user value; "assigned" when fn is set.
struct TContextEvent {
    void (*fn)(TSLContext& context, intptr_t x, void* user) = nullptr;
    void* user = nullptr;
};

// One of the three stacks, as built-ins see it.
class TContextStackInterface {
public:
    explicit TContextStackInterface(TSLStack& stack) : stack_(stack) {}
    TSLObject* Peek(int32_t i) const { return stack_.GetObjAtIndex(i); }
    void Put(int32_t i, TSLObject* obj) { stack_.SetObjAtIndex(i, obj); }
    int32_t GetCount() const { return stack_.GetCount(); }
    void Clear() { stack_.Clear(); }
    void AddBottom(TSLObject* obj) { stack_.Add(obj); }
    void Insert(int32_t i, TSLObject* obj) { stack_.InsObjAtIndex(i, obj); }
    void Delete(int32_t i) { stack_.DelObjAtIndex(i); }
    void Push(TSLObject* obj) { stack_.Push(obj); }
    TSLObject* Pop(bool keep) { return stack_.Pop(keep); }

private:
    TSLStack& stack_;
};

}  // namespace tarvik::script
