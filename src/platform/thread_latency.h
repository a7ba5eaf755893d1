// Scheduling hints for threads that wait for events and answer them with a little work (the
// link's threads, a simulated controller's wire): they should run as soon as they are woken,
// not after a busy neighbour's full time slice.
#pragma once

namespace tarvik::platform {

// Asks the kernel for short time slices for the calling thread, so that its wake-ups preempt
// long-running work of the same priority instead of queueing behind it. A hint: no privilege
// needed, the thread's share of the processor stays the same, and a kernel that has no such
// request ignores it.
void RequestShortTimeSlices() noexcept;

// Asks for timer wake-ups of the calling thread as close to their time as the kernel can,
// instead of the default slack of 50 µs that lets it merge them. For threads that pace output
// to a clock.
void RequestPreciseTimers() noexcept;

}  // namespace tarvik::platform
