// Named worker threads: naming, short time slices, the exception barrier, orderly shutdown.
#include "runtime/our_thread.h"

#include <pthread.h>

#include <exception>

#include "platform/diagnostics.h"
#include "platform/thread_latency.h"

namespace tarvik::runtime {

TOurThread::~TOurThread() { Finish(); }

void TOurThread::Start() { thread_ = std::thread([this] { Body(); }); }

void TOurThread::Finish() noexcept {
    terminated_.store(true, std::memory_order_release);
    if (!thread_.joinable()) return;
    Wake();
    if (IsCurrentThread()) {
        thread_.detach();  // a body that ends itself cannot join itself
        return;
    }
    thread_.join();
}

void TOurThread::Body() noexcept {
    // The kernel keeps 15 characters of a thread name; the runtime's names fit.
    std::string shown = name_.substr(0, 15);
    pthread_setname_np(pthread_self(), shown.c_str());
    // Every runtime thread waits for events (a timer, ready tasks, a port) and answers each with
    // a short piece of work; a request's round trip crosses several of them.
    platform::RequestShortTimeSlices();
    try {
        Execute();
    } catch (const std::exception& e) {
        platform::ReportInternalError(name_ + ": " + e.what());
    } catch (...) {
        platform::ReportInternalError(name_ + ": unknown exception");
    }
}

}  // namespace tarvik::runtime
