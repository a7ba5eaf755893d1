// The debugger view's factory slot and the headless view.
#include "scripttasks/debugger_view.h"

#include <algorithm>

#include "platform/text_format.h"
#include "scripttasks/script_debugger.h"

namespace tarvik::scripttasks {
namespace {

// A function-local static is built on its first use, so the slot exists whenever
// SetDebuggerViewFactory or CreateDebuggerView is first called.
TDebuggerViewFactory& Factory() {
    static TDebuggerViewFactory factory;
    return factory;
}

}  // namespace

void SetDebuggerViewFactory(TDebuggerViewFactory factory) { Factory() = std::move(factory); }

// An empty std::function converts to false, so this is true only after a non-null factory was
// installed.
bool DebuggerWindowAvailable() { return static_cast<bool>(Factory()); }

// Each debugger gets a view of its own; without an installed factory it is the headless view,
// which passes its commands to that debugger.
std::unique_ptr<IDebuggerView> CreateDebuggerView(TScriptDebugger& debugger) {
    if (Factory()) return Factory()(debugger);
    return std::make_unique<THeadlessDebuggerView>(debugger);
}

// The sources' texts are dropped, but the call record is kept, and Reset is recorded in it like
// every other call.
void THeadlessDebuggerView::Reset() {
    texts_.clear();
    calls_.push_back("Reset");
}

// A repeated storage ID is stored again rather than replaced, and SourceText then answers the text
// added first since the last Reset.
void THeadlessDebuggerView::AddSource(uint16_t storage_id, const std::string& name, const std::string& text) {
    texts_.emplace_back(storage_id, text);
    calls_.push_back(Format("AddSource(%d, %s)", storage_id, name));
}

void THeadlessDebuggerView::ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) {
    calls_.push_back(Format("ShowPosition(%d, %d, %d)", storage_id, pos, length));
}

void THeadlessDebuggerView::ClearPosition() { calls_.push_back("ClearPosition"); }

void THeadlessDebuggerView::ShowMessage(const std::string& text) { calls_.push_back("ShowMessage(" + text + ")"); }

void THeadlessDebuggerView::SetBreakMark(uint16_t storage_id, int32_t pos, int32_t length, bool on) {
    calls_.push_back(Format("SetBreakMark(%d, %d, %d, %s)", storage_id, pos, length, on ? "on" : "off"));
}

void THeadlessDebuggerView::ShowState(TDebuggerState state) {
    calls_.push_back(std::string("ShowState(") + DebuggerStateName(state) + ")");
}

// The commands go straight to the debugger, which ignores them while it has no task.
void THeadlessDebuggerView::run() { debugger_.Run(); }
void THeadlessDebuggerView::step() { debugger_.Step(); }
void THeadlessDebuggerView::stepOver() { debugger_.StepOver(); }
bool THeadlessDebuggerView::toggleBreak(uint16_t storage_id, int32_t pos) { return debugger_.ToggleBreak(storage_id, pos); }

// A linear search; an ID not added since the last Reset answers the empty string.
std::string THeadlessDebuggerView::SourceText(uint16_t storage_id) const {
    const auto it = std::find_if(texts_.begin(), texts_.end(), [&](const auto& t) { return t.first == storage_id; });
    return it == texts_.end() ? "" : it->second;
}

}  // namespace tarvik::scripttasks
