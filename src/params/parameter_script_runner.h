// TParameterScriptRunner: the parameter service's script runner, which runs script blocks one
// after the other on one script task and calls a completion when the queue is empty.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "script/objects/array.h"
#include "script/objects/refobj.h"

namespace tarvik::scripttasks {
class TScriptTaskInterface;
}

namespace tarvik::params {

class TParameterScriptRunner {
public:
    using Completion = std::function<void()>;

    TParameterScriptRunner();
    ~TParameterScriptRunner();
    TParameterScriptRunner(const TParameterScriptRunner&) = delete;
    TParameterScriptRunner& operator=(const TParameterScriptRunner&) = delete;

    void Queue(script::TSLBlock& block);
    // Runs the queued blocks in order, then calls `done` once; with nothing queued at once. A
    // block that fails (its task logs the error) or cannot start (logged here) is followed by
    // the next one.
    void Run(Completion done);
    bool Running() const noexcept { return running_; }
    size_t Queued() const noexcept { return queue_.size(); }

private:
    void Next();
    void Ended();

    std::deque<script::Ref<script::TSLBlock>> queue_;
    std::unique_ptr<scripttasks::TScriptTaskInterface> task_;
    Completion done_;
    bool running_ = false;
};

}  // namespace tarvik::params
