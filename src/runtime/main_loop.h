// The loop that drives the main scheduler: headless here, the window system's in the GUI.
//
// Each turn it first runs the actions posted to it, then one main-scheduler step while tasks are
// ready; otherwise it blocks until PostWakeup() or Post (any thread) or a newly ready task
// wakes it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace tarvik::runtime {

class TMxScheduler;

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Wakes the loop from any thread; cheap, and never lost.
    virtual void PostWakeup() = 0;
    // Runs action on the loop's thread at its next turn, actions in the order posted. Any thread;
    // never lost while the loop exists. A failure of the action is reported as an internal error.
    virtual void Post(std::function<void()> action) = 0;
};

// Runs one posted action as every main loop does: a failure is reported as an internal error
// naming `loop`, never raised into the loop.
void RunPostedAction(const std::function<void()>& action, const char* loop) noexcept;

class HeadlessMainLoop final : public MainLoop {
public:
    // Attaches itself to the scheduler; detaches when destroyed.
    explicit HeadlessMainLoop(TMxScheduler& scheduler);
    ~HeadlessMainLoop() override;

    void PostWakeup() override;
    void Post(std::function<void()> action) override;
    // Turns until Quit (from any thread, a task step or a posted action). Actions still waiting
    // when the loop is destroyed are dropped.
    void Run();
    void Quit();

private:
    TMxScheduler& scheduler_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool quit_ = false;
    std::vector<std::function<void()>> posted_;  // guarded by lock_
};

}  // namespace tarvik::runtime
