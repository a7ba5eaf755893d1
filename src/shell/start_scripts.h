// The start scripts: the automatic one beside the executable and the one of -Script, each run
// as a task on the main scheduler that feeds the interpreter one slice per step; a script's
// wait is a task sleep, so the rest of the program goes on meanwhile.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::shell {

class TStartScriptTask;

class TStartScripts {
public:
    // How the start scripts went, worst first.
    enum class TOutcome { Ok = 0, RuntimeError = 1, Unreadable = 2 };

    TStartScripts();
    ~TStartScripts();
    TStartScripts(const TStartScripts&) = delete;
    TStartScripts& operator=(const TStartScripts&) = delete;

    // Loads the file and starts its task; `result_out` (may be nullptr) receives the final
    // operand stack when it ends without error. A file that cannot be read or decoded is shown
    // in an error box and answers false. Counts one start script either way.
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
    friend class TStartScriptTask;
    void Ended(TOutcome outcome);
    void Worsen(TOutcome outcome) {
        if (outcome > outcome_) outcome_ = outcome;
    }
    std::vector<std::unique_ptr<TStartScriptTask>> tasks_;
    int counted_ = 0;
    TOutcome outcome_ = TOutcome::Ok;
};

}  // namespace tarvik::shell
