// The script debugger: the interface a script task reports to while it runs under the debugger,
// and TScriptDebugger, its model (the sources by storage ID, the breakpoints per source, the
// message) which owns its view and turns the view's commands into task commands.
//
// Breakpoints sit on names only: toggling at a character position finds the name whose token
// covers it in the source's root object and flips that name's breakpoint flag, which the
// interpreter stops at. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/objects/refobj.h"
#include "scripttasks/debugger_view.h"

namespace tarvik::script {
class TSLContextImplementation;
class TSLIdent;
class TSLObject;
}  // namespace tarvik::script

namespace tarvik::scripttasks {

class TScriptTaskInterface;

class TScriptDebuggerInterface {
public:
    virtual ~TScriptDebuggerInterface() = default;
    virtual script::TSLContextImplementation* GetContext() const = 0;
    virtual void SetContext(script::TSLContextImplementation* context) = 0;
    virtual TScriptTaskInterface* GetTask() const = 0;
    virtual void SetTask(TScriptTaskInterface* task) = 0;
    virtual std::string GetMessage() const = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // Forgets every source and breakpoint.
    virtual void Reset() = 0;
    // A source the debugged script runs or loaded; root is what was read from it (nullptr: no
    // breakpoints can be set in it).
    virtual void AddSource(const std::string& name, uint16_t storage_id, script::TSLObject* root) = 0;
    virtual void NotifyError() = 0;
    virtual void NotifyRunning() = 0;
    virtual void NotifyFinished() = 0;
    virtual void NotifyPaused() = 0;
    virtual void ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) = 0;
    virtual void ClearPosition() = 0;
    virtual void NotifyStarted() = 0;
    virtual void NotifyStepping() = 0;
};

class TScriptDebugger final : public TScriptDebuggerInterface {
public:
    static constexpr const char* kClassName = "TScriptDebugger";

    TScriptDebugger();
    ~TScriptDebugger() override;
    TScriptDebugger(const TScriptDebugger&) = delete;
    TScriptDebugger& operator=(const TScriptDebugger&) = delete;

    script::TSLContextImplementation* GetContext() const override { return context_; }
    void SetContext(script::TSLContextImplementation* context) override { context_ = context; }
    TScriptTaskInterface* GetTask() const override { return task_; }
    void SetTask(TScriptTaskInterface* task) override { task_ = task; }
    std::string GetMessage() const override { return message_; }
    void ShowMessage(const std::string& text) override;
    void Reset() override;
    void AddSource(const std::string& name, uint16_t storage_id, script::TSLObject* root) override;
    void NotifyError() override;
    void NotifyRunning() override;
    void NotifyFinished() override;
    void NotifyPaused() override;
    void ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) override;
    void ClearPosition() override;
    void NotifyStarted() override;
    void NotifyStepping() override;

    // The commands of the view: the task goes on in that mode.
    void Run();
    void Step();
    void StepOver();
    // Flips the breakpoint of the name at the character position; answers whether a name was
    // there. Raises "%s.DelBreakAtPos: no selection at pos: %d found" when the name's flag is
    // set but its position is not in the list, "%s.ToggleBreak: internal error" when the
    // source is not known.
    bool ToggleBreak(uint16_t storage_id, int32_t pos);

    // The breakpoint positions of a source (the names' token positions), in the order set.
    std::vector<int32_t> Breakpoints(uint16_t storage_id) const;
    bool HasSource(uint16_t storage_id) const { return sources_.count(storage_id) != 0; }
    IDebuggerView& View() const noexcept { return *view_; }
    // The position last shown, or {0, -1, 0} after ClearPosition.
    struct TPosition {
        uint16_t storage_id;
        int32_t pos;
        int32_t length;
    };
    TPosition Position() const noexcept { return position_; }

private:
    struct TSource {
        std::string name;
        script::Ref<script::TSLObject> root;
        std::vector<int32_t> breaks;
    };
    void DelBreakAtPos(TSource& source, int32_t pos);
    void ClearBreakFlags();
    void ClearBreakFlags(uint16_t storage_id, TSource& source);

    script::TSLContextImplementation* context_ = nullptr;
    TScriptTaskInterface* task_ = nullptr;
    std::string message_;
    std::map<uint16_t, TSource> sources_;
    TPosition position_{0, -1, 0};
    std::unique_ptr<IDebuggerView> view_;
};

}  // namespace tarvik::scripttasks
