// "Timer": a due time on the 32-bit millisecond tick counter, for scripts that poll.
#pragma once

#include <cstdint>

#include "script/interp/procedure_objects.h"

namespace tarvik::scriptclasses {

// TTickTimer: the native object. Times wrap with the 32-bit counter: a timer is expired while
// its due time lies at most 2^31 - 1 ms behind the counter, so the answer stays right across the
// counter's wrap at 2^32 and past 2^31 ms of uptime.
class TTickTimer {
public:
    void Start(int64_t ms);
    bool IsExpired() const;
    // Due minus now as a signed 32-bit number: negative once expired.
    int32_t TicksToGo() const;

private:
    uint32_t due_ = 0;
};

// The low 32 bits of the process clock's milliseconds.
uint32_t TickCount();

script::TScriptClass& TimerScriptClass();

}  // namespace tarvik::scriptclasses
