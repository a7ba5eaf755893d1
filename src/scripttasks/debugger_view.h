// IDebuggerView: what the script debugger shows (its sources, the token to run next, breakpoint
// marks, its message and state) and the commands a person gives it. The headless view records
// every call and lets tests give the commands; the window system installs a factory of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::scripttasks {

class TScriptDebugger;

// Where the debugged script stands, as the view shows it.
enum class TDebuggerState : uint8_t { Started, Running, Stepping, Paused, Finished, Error };

const char* DebuggerStateName(TDebuggerState state) noexcept;

class IDebuggerView {
public:
    virtual ~IDebuggerView() = default;
    // Forget every source and mark.
    virtual void Reset() = 0;
    // A source to show, with its text ("" when it cannot be shown as text).
    virtual void AddSource(uint16_t storage_id, const std::string& name, const std::string& text) = 0;
    // The token to execute next: the characters [pos, pos + length) of the source.
    virtual void ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) = 0;
    virtual void ClearPosition() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // A breakpoint mark on the name at [pos, pos + length) set or removed.
    virtual void SetBreakMark(uint16_t storage_id, int32_t pos, int32_t length, bool on) = 0;
    virtual void ShowState(TDebuggerState state) = 0;
};

// Makes the view of a new debugger; the view gives its commands to that debugger.
using TDebuggerViewFactory = std::function<std::unique_ptr<IDebuggerView>(TScriptDebugger& debugger)>;
// Installs the factory (nullptr: the headless view).
void SetDebuggerViewFactory(TDebuggerViewFactory factory);
// Whether a window system installed its view: without one nobody can give the commands.
bool DebuggerWindowAvailable();
std::unique_ptr<IDebuggerView> CreateDebuggerView(TScriptDebugger& debugger);

// Records every call as one line of text ("ShowPosition(1, 12, 3)") and gives commands as a
// person would.
class THeadlessDebuggerView final : public IDebuggerView {
public:
    explicit THeadlessDebuggerView(TScriptDebugger& debugger) : debugger_(debugger) {}

    void Reset() override;
    void AddSource(uint16_t storage_id, const std::string& name, const std::string& text) override;
    void ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) override;
    void ClearPosition() override;
    void ShowMessage(const std::string& text) override;
    void SetBreakMark(uint16_t storage_id, int32_t pos, int32_t length, bool on) override;
    void ShowState(TDebuggerState state) override;

    // The commands of the window's buttons and of a click into a source.
    void run();
    void step();
    void stepOver();
    bool toggleBreak(uint16_t storage_id, int32_t pos);

    const std::vector<std::string>& Calls() const noexcept { return calls_; }
    // The calls since the last Take, which clears them.
    std::vector<std::string> Take() { return std::exchange(calls_, {}); }
    // The text of the source shown under the ID ("" when none).
    std::string SourceText(uint16_t storage_id) const;

private:
    TScriptDebugger& debugger_;
    std::vector<std::string> calls_;
    std::vector<std::pair<uint16_t, std::string>> texts_;
};

}  // namespace tarvik::scripttasks
