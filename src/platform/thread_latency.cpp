// Linux: sched_setattr's runtime as the slice request of a normal thread, and the timer slack.
#include "platform/thread_latency.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace tarvik::platform {

namespace {

// The kernel's struct sched_attr (first version, 48 bytes).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime_ns;
    uint64_t deadline_ns;
    uint64_t period_ns;
};

// The shortest slice the kernel grants; the link's threads work a few microseconds a wake-up.
constexpr uint64_t kShortSliceNs = 100'000;

}  // namespace

void RequestShortTimeSlices() noexcept {
#if defined(__linux__) && defined(SYS_sched_setattr) && defined(SYS_sched_getattr)
    SchedAttr attr{};
    // Keeps the thread's policy and nice value; only a normal thread takes a slice request.
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER) return;
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime_ns = kShortSliceNs;
    [[maybe_unused]] long r = syscall(SYS_sched_setattr, 0, &attr, 0);
#endif
}

void RequestPreciseTimers() noexcept {
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace tarvik::platform
