// The one guarded step: a step of a device, a service or a provider never dies silently.
#pragma once

#include <functional>
#include <string>

namespace tarvik::devices {

// Runs `step`. A failure that leaves it is logged at error level and handed to `on_failure`
// (the state machine's own error path: a service goes to its error state, a waiting client is
// continued, ...). Answers whether the step finished without a failure. Never throws, so a task
// step built on it always reaches its wait; a failure of `on_failure` itself is logged only.
bool GuardedStep(const std::function<void()>& step, const std::function<void(const std::string&)>& on_failure = {});

}  // namespace tarvik::devices
