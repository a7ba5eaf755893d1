// Telling an idle process from one where a thread spins: the CPU time all its threads use over a
// window of wall time.
#pragma once

#include <time.h>

#include <chrono>
#include <thread>

namespace tarvik::testing {

inline std::chrono::nanoseconds ProcessCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The window over which spinning is looked for. Waiting it out is the measurement, not a
// synchronisation: there is no event that says "nothing happened".
inline constexpr std::chrono::milliseconds kSpinWindow{500};

// The process's CPU time over kSpinWindow while the caller waits. Idle threads use next to
// nothing; a spinning thread gets a good part of a core even on a loaded machine, so compare
// with kSpinLimit, which idle threads never reach.
inline std::chrono::nanoseconds ProcessCpuTimeOverSpinWindow() {
    const auto before = ProcessCpuTime();
    std::this_thread::sleep_for(kSpinWindow);
    return ProcessCpuTime() - before;
}
inline constexpr std::chrono::nanoseconds kSpinLimit = kSpinWindow / 5;

}  // namespace tarvik::testing
