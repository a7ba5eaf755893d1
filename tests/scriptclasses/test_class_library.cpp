// A class library for the loadclass tests, built three ways: whole ("TestCounter", "TestGate"),
// without ExecuteMethod ("BrokenCounter"), and without GetClassName.
#include <cstring>
#include <string>
#include <vector>

#include "scriptclasses/class_library_abi.h"

namespace {

// Text keeps the pointer as given and takes the length from strlen, so the string must outlive the
// returned text; every caller here passes a literal, a table entry or a string that lives through
// the push.
TvkText Text(const char* s) { return {s, std::strlen(s)}; }
// kEnd is the null, zero-length text that GetClassName and GetMethodName answer for any index
// outside their tables, which marks where an enumeration stops.
constexpr TvkText kEnd = {nullptr, 0};

#ifdef TVK_TEST_WITHOUT_EXECUTE
// In this build the only class is index 0, so CreateObject pops a start value for it and
// ExecuteMethod is absent.
const char* const kClasses[] = {"BrokenCounter"};
#else
const char* const kClasses[] = {"TestCounter", "TestGate"};
#endif
// A method index is its position in these arrays, and the switch cases of RunCounter (0 to 3) and
// Gate (0 to 2) follow the same order, so both must change together.
const char* const kCounterMethods[] = {"Add", "Value", "Fail", "Echo"};
const char* const kGateMethods[] = {"WaitOpen", "Open", "Phased"};

struct Counter {
    int64_t value;
};

// The waits of TestGate.WaitOpen, continued by TestGate.Open.
std::vector<uint64_t> g_waiting;

// A failed PopInteger in Add leaves the value unchanged, and unknown indexes do nothing; Echo
// doubles its text, so 'ab' comes back as 'abab'.
[[maybe_unused]] void RunCounter(Counter& counter, int32_t method, TvkContext* c) {
    const TvkContextOps& ops = *c->ops;
    switch (method) {
        case 0: {
            int64_t n = 0;
            if (ops.PopInteger(c, &n)) counter.value += n;
            break;
        }
        case 1: ops.PushInteger(c, counter.value); break;
        case 2: ops.Raise(c, Text("counter failed")); break;
        case 3: {
            TvkText text;
            if (!ops.PopString(c, &text)) break;
            // The popped text is copied before doubling, and the pushed text points into twice,
            // which lives until this case ends.
            std::string twice(text.data, text.length);
            twice += twice;
            ops.PushString(c, {twice.data(), twice.size()});
            break;
        }
        default: break;
    }
}

// The gate class has no state of its own: WaitOpen records its wait token in g_waiting unless Wait
// answers 0, and Open continues every recorded wait and pushes how many there were.
[[maybe_unused]] void Gate(int32_t method, TvkContext* c) {
    const TvkContextOps& ops = *c->ops;
    switch (method) {
        case 0:
            if (ops.GetWaitData(c) != 0) break;
            if (uint64_t token = ops.Wait(c, 2147483647)) g_waiting.push_back(token);
            break;
        case 1: {
            // Open moves the list out and clears it before continuing, so its loop walks a local
            // list that Continue cannot change, and waits started afterwards land in a fresh
            // g_waiting.
            const std::vector<uint64_t> waiting = std::move(g_waiting);
            g_waiting.clear();
            for (uint64_t token : waiting) ops.Continue(token);
            ops.PushInteger(c, static_cast<int64_t>(waiting.size()));
            break;
        }
        // Phased runs in two passes. With wait data 0 it pushes 2 and 3, sets the wait data to 1
        // and has the interpreter run mul. Called again with wait data 1, it resets the wait data,
        // pops the product 6 and pushes 60.
        case 2:
            // 2 3 mul through the interpreter, then ten times the product.
            if (ops.GetWaitData(c) == 0) {
                ops.PushInteger(c, 2);
                ops.PushInteger(c, 3);
                ops.SetWaitData(c, 1);
                ops.ExecuteName(c, Text("mul"));
            } else {
                int64_t product = 0;
                ops.SetWaitData(c, 0);
                if (ops.PopInteger(c, &product)) ops.PushInteger(c, product * 10);
            }
            break;
        default: break;
    }
}

}  // namespace

extern "C" {

#ifndef TVK_TEST_WITHOUT_CLASS_NAME
TvkText GetClassName(int32_t class_index) {
    // The index is checked against the table's element count, so index 2 in the whole build, or
    // any negative index, answers kEnd.
    return class_index >= 0 && class_index < int32_t(sizeof kClasses / sizeof *kClasses) ? Text(kClasses[class_index]) : kEnd;
}
#endif

// Only class 0 takes a start operand; a failed pop or a negative start returns nullptr, the latter
// after raising. Every class, the gate included, gets a Counter, so DestroyObject can always
// delete one.
void* CreateObject(int32_t class_index, TvkContext* c) {
    int64_t start = 0;
    if (class_index == 0) {
        if (!c->ops->PopInteger(c, &start)) return nullptr;
        if (start < 0) {
            c->ops->Raise(c, Text("TestCounter: negative start"));
            return nullptr;
        }
    }
    return new Counter{start};
}

void DestroyObject(int32_t, void* object) { delete static_cast<Counter*>(object); }

#ifndef TVK_TEST_WITHOUT_EXECUTE
// Class 0 goes to RunCounter with its Counter; any other class goes to Gate, which ignores the
// object.
void ExecuteMethod(int32_t class_index, void* object, int32_t method_index, TvkContext* c) {
    if (class_index == 0) RunCounter(*static_cast<Counter*>(object), method_index, c);
    else Gate(method_index, c);
}
#endif

// Class 0 answers the four counter names and any other class the three gate names; a negative
// index or one past the table answers kEnd.
TvkText GetMethodName(int32_t class_index, int32_t method_index) {
    if (method_index < 0) return kEnd;
    if (class_index == 0) return method_index < 4 ? Text(kCounterMethods[method_index]) : kEnd;
    return method_index < 3 ? Text(kGateMethods[method_index]) : kEnd;
}

}  // extern "C"
