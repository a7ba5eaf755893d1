// The cooperative runtime: tasks, schedulers, timers, messages, queues and the thread manager.
//
// Uses the platform library only. Every object lives on one thread; what crosses threads goes
// through the locked operations of task controls, schedulers, the timer queue and message
// queues, and objects themselves cross only inside messages. TMxRuntime brings up the
// process-wide parts in their start-up order and takes them down in reverse.
#pragma once

#include <memory>

namespace tarvik::runtime {

class TMxTimerQueue;

class TMxRuntime {
public:
    // Starts the timer thread, then creates the segment pool, the message pool and the
    // dispatcher. Raises when any of them exists already.
    TMxRuntime();
    ~TMxRuntime();
    TMxRuntime(const TMxRuntime&) = delete;
    TMxRuntime& operator=(const TMxRuntime&) = delete;

    TMxTimerQueue& TimerQueue() const noexcept { return *timer_queue_; }

private:
    std::unique_ptr<TMxTimerQueue> timer_queue_;
};

}  // namespace tarvik::runtime
