// The debugger model: sources, breakpoints, and the view's commands.
#include "scripttasks/script_debugger.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/objects/composite.h"
#include "script/objects/object.h"
#include "scripttasks/script_task.h"

namespace tarvik::scripttasks {
namespace {

using script::TSLObject;

// The text of a source for the view: the file as it is, unless it cannot be read or is
// enciphered (its positions then do not match what a person would see).
std::string SourceText(const std::string& name) {
    // Any std::exception while reading, such as a missing or unreadable file, gives an empty text
    // instead of failing AddSource.
    try {
        std::string text = platform::ReadWholeFile(platform::NativePath(name));
        // rfind starting at 0 can only match at the very start, so this is a prefix test that
        // never scans the rest of the file.
        if (text.rfind("%SLE", 0) == 0) return "";
        return text;
    } catch (const std::exception&) {
        return "";
    }
}

// Carries the target and the result through ForEach's void* user pointer, since that callback is a
// captureless lambda and cannot capture the search.
struct NameSearch {
    uint16_t storage_id;
    int32_t pos;
    script::TSLIdent* found = nullptr;
};

// The token's range is half-open: a token at 10 with length 3 covers positions 10, 11 and 12, not
// 13.
bool Covers(const script::TDbgInfo& info, uint16_t storage_id, int32_t pos) {
    return info.GetStorageID() == storage_id && pos >= info.GetTokPos() && pos < info.GetTokPos() + info.GetTokLength();
}

// The name whose token covers pos in the source storage_id, anywhere below root.
script::TSLIdent* NameAt(TSLObject* root, uint16_t storage_id, int32_t pos) {
    // The root itself is tried first; only when it is a collection are its elements walked, and
    // the callback stops at the first name whose token covers pos.
    NameSearch search{storage_id, pos};
    auto visit = [](TSLObject* obj, NameSearch& s) {
        auto* ident = script::TryCast<script::TSLIdent>(obj);
        const script::TDbgInfo* info = ident ? ident->GetDbgInfo() : nullptr;
        if (info && Covers(*info, s.storage_id, s.pos)) s.found = ident;
        return s.found != nullptr;
    };
    if (visit(root, search)) return search.found;
    if (auto* collection = script::TryCast<script::TSLCollection>(root)) {
        collection->ForEach(
            0,
            [](const script::TForEachInfo& info, void* user, bool& stop) {
                auto& s = *static_cast<NameSearch*>(user);
                auto* ident = script::TryCast<script::TSLIdent>(info.element);
                const script::TDbgInfo* d = ident ? ident->GetDbgInfo() : nullptr;
                if (d && Covers(*d, s.storage_id, s.pos)) {
                    s.found = ident;
                    stop = true;
                }
            },
            &search);
    }
    return search.found;
}

}  // namespace

// Every enumerator has a case; the empty string after the switch answers only a value outside the
// enum.
const char* DebuggerStateName(TDebuggerState state) noexcept {
    switch (state) {
        case TDebuggerState::Started: return "Started";
        case TDebuggerState::Running: return "Running";
        case TDebuggerState::Stepping: return "Stepping";
        case TDebuggerState::Paused: return "Paused";
        case TDebuggerState::Finished: return "Finished";
        case TDebuggerState::Error: return "Error";
    }
    return "";
}

TScriptDebugger::TScriptDebugger() : view_(CreateDebuggerView(*this)) {}

// Breakpoint flags are cleared by finding each stored position's name again in the source's root.
TScriptDebugger::~TScriptDebugger() {
    // The flags live in the script's objects, which may outlive the debugger.
    ClearBreakFlags();
}

void TScriptDebugger::ShowMessage(const std::string& text) {
    message_ = text;
    view_->ShowMessage(text);
}

// Flags are cleared before sources_ is emptied, because clearing needs each source's root and
// break list to find the names.
void TScriptDebugger::Reset() {
    ClearBreakFlags();
    sources_.clear();
    message_.clear();
    // Storage 0 with position -1 means no current position, the same value ClearPosition sets.
    position_ = {0, -1, 0};
    view_->Reset();
}

void TScriptDebugger::AddSource(const std::string& name, uint16_t storage_id, TSLObject* root) {
    // Storage ID 0 is ignored: nothing is recorded or shown for it.
    if (storage_id == 0) return;
    // try_emplace adds a default entry only for a new ID; an ID seen before keeps its name and is
    // not sent to the view again.
    auto [it, added] = sources_.try_emplace(storage_id);
    if (!added) {
        // Read again: the new objects carry no flags, so neither do the positions.
        if (root && it->second.root.get() != root) {
            ClearBreakFlags(storage_id, it->second);
            for (int32_t pos : it->second.breaks) view_->SetBreakMark(storage_id, pos, 0, false);
            it->second.breaks.clear();
            it->second.root = root;
        }
        return;
    }
    it->second.name = name;
    it->second.root = root;
    view_->AddSource(storage_id, name, SourceText(name));
}

void TScriptDebugger::NotifyError() { view_->ShowState(TDebuggerState::Error); }
void TScriptDebugger::NotifyRunning() { view_->ShowState(TDebuggerState::Running); }
void TScriptDebugger::NotifyFinished() { view_->ShowState(TDebuggerState::Finished); }
void TScriptDebugger::NotifyPaused() { view_->ShowState(TDebuggerState::Paused); }
void TScriptDebugger::NotifyStarted() { view_->ShowState(TDebuggerState::Started); }
void TScriptDebugger::NotifyStepping() { view_->ShowState(TDebuggerState::Stepping); }

void TScriptDebugger::ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) {
    position_ = {storage_id, pos, length};
    view_->ShowPosition(storage_id, pos, length);
}

void TScriptDebugger::ClearPosition() {
    position_ = {0, -1, 0};
    view_->ClearPosition();
}

// Each command reaches the task only while one is attached; otherwise it is dropped silently.
void TScriptDebugger::Run() {
    if (task_) task_->DebugCommand(TScriptTaskState::Run);
}

void TScriptDebugger::Step() {
    if (task_) task_->DebugCommand(TScriptTaskState::Step);
}

void TScriptDebugger::StepOver() {
    if (task_) task_->DebugCommand(TScriptTaskState::StepOver);
}

// Throws for an ID never added; answers false when the source has no root or no name covers pos. A
// click anywhere inside a name toggles the breakpoint at its token start: pos 12 in a token at 10
// records 10.
bool TScriptDebugger::ToggleBreak(uint16_t storage_id, int32_t pos) {
    const auto it = sources_.find(storage_id);
    if (it == sources_.end()) throw Exception(Format("%s.ToggleBreak: internal error", kClassName));
    TSource& source = it->second;
    if (!source.root) return false;
    script::TSLIdent* name = NameAt(source.root.get(), storage_id, pos);
    if (!name) return false;
    script::TDbgInfo& info = *name->GetDbgInfo();
    const int32_t at = info.GetTokPos();
    // The object's flag and the breaks list must agree: removing a position the list lacks, or
    // adding one it already holds, throws.
    if (info.GetBreakpoint()) {
        DelBreakAtPos(source, at);
        info.SetBreakpoint(false);
        view_->SetBreakMark(storage_id, at, info.GetTokLength(), false);
    } else {
        if (std::find(source.breaks.begin(), source.breaks.end(), at) != source.breaks.end())
            throw Exception(Format("%s.ToggleBreak: internal error", kClassName));
        source.breaks.push_back(at);
        info.SetBreakpoint(true);
        view_->SetBreakMark(storage_id, at, info.GetTokLength(), true);
    }
    return true;
}

void TScriptDebugger::DelBreakAtPos(TSource& source, int32_t pos) {
    const auto it = std::find(source.breaks.begin(), source.breaks.end(), pos);
    // Reached only when the flag was set but the list lost its position, so the mismatch is raised
    // rather than ignored.
    if (it == source.breaks.end()) throw Exception(Format("%s.DelBreakAtPos: no selection at pos: %d found", kClassName, pos));
    source.breaks.erase(it);
}

// Answers a copy of the token starts; an unknown ID gives an empty list.
std::vector<int32_t> TScriptDebugger::Breakpoints(uint16_t storage_id) const {
    const auto it = sources_.find(storage_id);
    return it == sources_.end() ? std::vector<int32_t>{} : it->second.breaks;
}

void TScriptDebugger::ClearBreakFlags() {
    for (auto& [id, source] : sources_) ClearBreakFlags(id, source);
}

void TScriptDebugger::ClearBreakFlags(uint16_t storage_id, TSource& source) {
    // Each stored position is a token start, so NameAt finds the same name again; a position whose
    // name is no longer found is skipped.
    if (!source.root) return;
    for (int32_t pos : source.breaks)
        if (script::TSLIdent* name = NameAt(source.root.get(), storage_id, pos)) name->GetDbgInfo()->SetBreakpoint(false);
}

}  // namespace tarvik::scripttasks
