// The guarded step: catch at the step boundary, log, drive the error path.
#include "devices/guarded_step.h"

#include <exception>

#include "debuglog/debug_manager.h"

namespace tarvik::devices {

namespace {
// Rethrows the failure to recover its text: what() for std::exception and "unknown failure" for
// anything else.
std::string MessageOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}
}  // namespace

// The message is logged outside the try, and on_failure is called in its own try. Either way the
// function returns false after a failure and never throws.
bool GuardedStep(const std::function<void()>& step, const std::function<void(const std::string&)>& on_failure) {
    std::string message;
    try {
        step();
        return true;
    } catch (...) {
        message = MessageOf(std::current_exception());
    }
    debuglog::LogError(message);
    if (on_failure) {
        try {
            on_failure(message);
        } catch (...) {
            debuglog::LogError(MessageOf(std::current_exception()));
        }
    }
    return false;
}

}  // namespace tarvik::devices
