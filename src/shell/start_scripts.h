// The start scripts: the automatic one beside the executable and the one of -Script, each run
// as a script task (scripttasks/script_task.h) made by the storage manager's factory; -Script
// may run under the debugger when a debugger window can be shown.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::scripttasks {
class TScriptTaskInterface;
}

namespace tarvik::shell {

class TStartScripts {
public:
    // How the start scripts went, worst first.
    enum class TOutcome { Ok = 0, RuntimeError = 1, Unreadable = 2 };

    TStartScripts();
    ~TStartScripts();
    TStartScripts(const TStartScripts&) = delete;
    TStartScripts& operator=(const TStartScripts&) = delete;

    // Loads the file and starts its task; `result_out` (may be nullptr) receives the final
    // operand stack when it ends without error, and a failure's message is shown in an error
    // box. A file that cannot be read or decoded is shown in an error box and answers false.
    // Counts one start script either way. Without a debugger window (headless) `debug` is
    // logged as a warning and the script runs without the debugger.
    bool Run(const std::string& path, bool debug, std::ostream* result_out);
    // Counts a start script that was not run (the automatic one missing, a skipped -Script).
    void Count() { ++counted_; }
    // Records an unreadable script that was not shown (a missing -Script file with -NoForm).
    void RecordUnreadable() { Worsen(TOutcome::Unreadable); }

    int Counted() const noexcept { return counted_; }
    int Running() const noexcept;
    TOutcome Outcome() const noexcept { return outcome_; }
    // Frees the tasks of scripts that have ended; never called from one of their steps.
    void Collect();

    // Called whenever a start script starts or ends.
    std::function<void()> OnChange;

private:
    void Ended(scripttasks::TScriptTaskInterface& task, std::ostream* result_out);
    void Worsen(TOutcome outcome) {
        if (outcome > outcome_) outcome_ = outcome;
    }
    std::vector<std::unique_ptr<scripttasks::TScriptTaskInterface>> tasks_;
    int counted_ = 0;
    TOutcome outcome_ = TOutcome::Ok;
};

}  // namespace tarvik::shell
