// The "Timer" class: TTickTimer and its method table.
#include "scriptclasses/timer_class.h"

#include "platform/clock.h"
#include "scriptclasses/native_class.h"

namespace tarvik::scriptclasses {

uint32_t TickCount() { return static_cast<uint32_t>(platform::Clock::Current().NowMs()); }

// The offset is cut to 32 bits and added modulo 2^32: started at tick 4294967000 with 1000 ms,
// due_ becomes 704.
void TTickTimer::Start(int64_t ms) { due_ = TickCount() + static_cast<uint32_t>(ms); }

bool TTickTimer::IsExpired() const { return TicksToGo() < 0; }

// An unsigned subtraction read as signed: with due_ 704 and now 4294967100, the result wraps to
// 900 ms still to go.
int32_t TTickTimer::TicksToGo() const { return static_cast<int32_t>(due_ - TickCount()); }

namespace {

// Start takes its duration from the operand stack; the other two only push answers.
const TScriptMethod<TTickTimer> kTimerMethods[] = {
    {"Start", [](TTickTimer& t, TContextInterface& c) { t.Start(c.PopInteger()); }},
    {"IsExpired", [](TTickTimer& t, TContextInterface& c) { c.PushBoolean(t.IsExpired()); }},
    {"TicksToGo", [](TTickTimer& t, TContextInterface& c) { c.PushInteger(t.TicksToGo()); }},
};

}  // namespace

script::TScriptClass& TimerScriptClass() {
    static auto* cls = new TNativeScriptClass<TTickTimer>("TTimerScriptClass", kTimerMethods,
                                                          CreateWithoutOperands<TTickTimer>);
    return *cls;
}

}  // namespace tarvik::scriptclasses
