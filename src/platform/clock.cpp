// The system clock and the process-wide clock slot.
#include "platform/clock.h"

#include <chrono>

namespace tarvik::platform {
namespace {
SystemClock g_system_clock;
// The pointer is atomic; the release store pairs with the acquire load, so a thread that reads an
// installed clock sees it fully built.
std::atomic<Clock*> g_clock{&g_system_clock};
}  // namespace

Clock& Clock::Current() noexcept { return *g_clock.load(std::memory_order_acquire); }

void Clock::Install(Clock* clock) noexcept { g_clock.store(clock ? clock : &g_system_clock, std::memory_order_release); }

uint64_t SystemClock::NowMs() {
    using namespace std::chrono;
    // steady_clock never goes backwards, unlike the wall clock.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::tm SystemClock::LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm out{};
    // localtime_r writes into the caller's buffer instead of a shared static.
    localtime_r(&now, &out);
    return out;
}

int SystemClock::Millisecond() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // The remainder of system_clock's milliseconds is the part within the current second.
    return static_cast<int>(ms % 1000);
}

}  // namespace tarvik::platform
