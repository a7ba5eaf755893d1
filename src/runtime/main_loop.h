// The loop that drives the main scheduler: headless here, the window system's in the GUI.
//
// While tasks are ready it runs one main-scheduler step per turn; otherwise it blocks until
// post_wakeup() (any thread) or a newly ready task wakes it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tarvik::runtime {

class TMxScheduler;

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Wakes the loop from any thread; cheap, and never lost.
    virtual void post_wakeup() = 0;
};

class HeadlessMainLoop final : public MainLoop {
public:
    // Attaches itself to the scheduler; detaches when destroyed.
    explicit HeadlessMainLoop(TMxScheduler& scheduler);
    ~HeadlessMainLoop() override;

    void post_wakeup() override;
    // Turns until Quit (from any thread, or from a task step).
    void Run();
    void Quit();

private:
    TMxScheduler& scheduler_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool quit_ = false;
};

}  // namespace tarvik::runtime
