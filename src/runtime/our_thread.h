// The named worker thread every runtime thread derives from; no exception ever leaves its body.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace tarvik::runtime {

class TOurThread {
public:
    explicit TOurThread(std::string name) : name_(std::move(name)) {}
    virtual ~TOurThread();
    TOurThread(const TOurThread&) = delete;
    TOurThread& operator=(const TOurThread&) = delete;

    const std::string& Name() const noexcept { return name_; }
    bool Terminated() const noexcept { return terminated_.load(std::memory_order_acquire); }
    bool IsCurrentThread() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

protected:
    // Derived constructors call Start last, once everything the body uses exists.
    void Start();
    // Asks the body to end, wakes it and joins it. Derived destructors call it first, so the body
    // never sees a half-destroyed object. Idempotent.
    void Finish() noexcept;
    // The body: runs until Terminated(). Exceptions are caught and reported by the caller.
    virtual void Execute() = 0;
    // Wakes a body that waits without time limit; called after Terminated() became true.
    virtual void Wake() noexcept = 0;

private:
    void Body() noexcept;

    std::string name_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

}  // namespace tarvik::runtime
