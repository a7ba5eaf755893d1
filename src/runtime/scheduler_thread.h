// The thread of a named scheduler: one step after another, blocking while nothing is ready.
#pragma once

#include "runtime/our_thread.h"

namespace tarvik::runtime {

class TMxScheduler;

class TMxSchedulerThread final : public TOurThread {
public:
    TMxSchedulerThread(TMxScheduler& scheduler, std::string name);
    ~TMxSchedulerThread() override { Finish(); }

private:
    void Execute() override;
    void Wake() noexcept override;
    TMxScheduler& scheduler_;
};

}  // namespace tarvik::runtime
