// The debugger through its headless view: a debug start stops before the first token, each Step
// shows one new position, Step Over steps over a procedure, breakpoints by position with both
// messages, sources loaded by the script, and two debugged tasks at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "scripttasks/script_debugger.h"
#include "script_task_fixture.h"

namespace tarvik::scripttasks::testing {
namespace {

using S = TScriptTaskState;

class ScriptDebuggerTest : public ScriptTaskTest {
protected:
    static THeadlessDebuggerView& ViewOf(TScriptTask& task) {
        return dynamic_cast<THeadlessDebuggerView&>(task.Debugger()->View());
    }
    // The storage ID of the task's script.
    static uint16_t SourceId(TScriptTask& task) { return task.GetBlock()->GetDbgInfo()->GetStorageID(); }
    // The ShowPosition line for a token of `length` characters where `context` first stands in
    // the text (the token begins it).
    static std::string At(TScriptTask& task, const std::string& text, const std::string& context, int length = -1) {
        return Format("ShowPosition(%d, %d, %d)", SourceId(task), static_cast<int>(text.find(context)),
                      length < 0 ? static_cast<int>(context.size()) : length);
    }
    static std::vector<std::string> Positions(const std::vector<std::string>& calls) {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("ShowPosition", 0) == 0 || c == "ClearPosition") out.push_back(c);
        return out;
    }
};

TEST_F(ScriptDebuggerTest, StepsOneTokenAtATimeAndStepsOverAProcedure) {
    const std::string text = "[B 3\n/sq [P [A /x ] /r x x mul def [A /r ] ] def\nsq 1 add ]\n";
    TScriptTask& task = LoadedTask("d.sct", text, true);
    task.Start();
    EXPECT_EQ(task.GetState(), S::StartDebug);
    RunIdle();
    THeadlessDebuggerView& view = ViewOf(task);
    std::vector<std::string> calls = view.Take();
    EXPECT_EQ(calls.front(), "Reset");
    EXPECT_EQ(calls[1], Format("AddSource(%d, %s)", SourceId(task), dir_ / "d.sct"));
    EXPECT_EQ(view.SourceText(SourceId(task)), text);
    // Stopped before the first token, which is shown.
    EXPECT_EQ(task.GetState(), S::Step);
    EXPECT_EQ(Stack(task), "[S ] ");
    EXPECT_EQ(Positions(calls), (std::vector<std::string>{At(task, text, "3")}));
    EXPECT_EQ(calls.back(), "ShowState(Paused)");

    // Each Step: exactly one new position (the procedure object has none to show).
    const std::vector<std::string> steps = {At(task, text, "/sq"), "ClearPosition",
                                            Format("ShowPosition(%d, %d, 3)", SourceId(task), static_cast<int>(text.find("] def") + 2))};
    for (const std::string& position : steps) {
        view.step();
        RunIdle();
        calls = view.Take();
        EXPECT_EQ(Positions(calls), std::vector<std::string>{position});
        EXPECT_EQ(calls.front(), "ShowState(Stepping)");
        EXPECT_EQ(calls.back(), "ShowState(Paused)");
    }
    view.step();  // def runs; sq is next
    RunIdle();
    const int sq = static_cast<int>(text.find("\nsq") + 1);
    EXPECT_EQ(Positions(view.Take()), std::vector<std::string>{Format("ShowPosition(%d, %d, 2)", SourceId(task), sq)});

    // Step Over runs the whole procedure and stops at the token after the call.
    view.stepOver();
    RunIdle();
    EXPECT_EQ(Positions(view.Take()), std::vector<std::string>{At(task, text, "1 add", 1)});
    EXPECT_EQ(Stack(task), "[S 9 ] ");

    view.run();
    RunIdle();
    calls = view.Take();
    EXPECT_EQ(task.GetState(), S::Idle);
    EXPECT_EQ(Stack(task), "[S 10 ] ");
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ShowState(Finished)", "ShowMessage(Script Finished!)", "ClearPosition"}));
    EXPECT_EQ(task.Debugger()->GetMessage(), "Script Finished!");
}

TEST_F(ScriptDebuggerTest, AStepWhileTheScriptWaitsLetsTheWaitRunOut) {
    TScriptTask& task = LoadedTask("w.sct", "[B 100 wait 1 ]", true);
    task.Start();
    RunIdle();
    THeadlessDebuggerView& view = ViewOf(task);
    view.step();  // 100
    RunIdle();
    view.step();  // wait: the script waits
    RunIdle();
    Advance(40);
    view.step();  // pressed while it waits
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Step);
    EXPECT_FALSE(task.GetError()) << task.GetMessage();
    EXPECT_EQ(scheduler_.Count(), 0);
    Advance(59);
    EXPECT_EQ(scheduler_.Count(), 0) << "woken before its time";
    Advance(1);
    RunIdle();
    view.Take();
    view.step();  // the wait is over: 1 is next
    RunIdle();
    EXPECT_EQ(Positions(view.Take()), std::vector<std::string>{At(task, "[B 100 wait 1 ]", "1 ]", 1)});
    view.step();
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Idle);
    EXPECT_EQ(Stack(task), "[S 1 ] ");
    EXPECT_FALSE(task.GetError()) << task.GetMessage();
}

TEST_F(ScriptDebuggerTest, BreakpointsSetAndRemovedByPosition) {
    const std::string text = "[B 1\n2 add\ndup mul ]\n";
    TScriptTask& task = LoadedTask("b.sct", text, true);
    task.Start();
    RunIdle();
    THeadlessDebuggerView& view = ViewOf(task);
    TScriptDebugger& debugger = *task.Debugger();
    const uint16_t id = SourceId(task);
    const int dup = static_cast<int>(text.find("dup"));

    EXPECT_FALSE(view.toggleBreak(id, static_cast<int>(text.find("2 add")))) << "only names carry breakpoints";
    EXPECT_TRUE(view.toggleBreak(id, dup + 2));  // anywhere on the name
    EXPECT_EQ(debugger.Breakpoints(id), std::vector<int32_t>{dup});
    EXPECT_EQ(view.Calls().back(), Format("SetBreakMark(%d, %d, 3, on)", id, dup));

    view.run();
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Run);
    EXPECT_EQ(Stack(task), "[S 3 ] ") << "stopped at the breakpoint, before dup";
    EXPECT_EQ(Positions(view.Take()).back(), Format("ShowPosition(%d, %d, 3)", id, dup));

    EXPECT_TRUE(view.toggleBreak(id, dup));
    EXPECT_TRUE(debugger.Breakpoints(id).empty());
    EXPECT_EQ(view.Calls().back(), Format("SetBreakMark(%d, %d, 3, off)", id, dup));

    // The two messages: a flag the list does not know, and a source the model does not know.
    script::TDbgInfo* info = task.GetBlock()->GetObjAtIndex(3)->GetDbgInfo();
    ASSERT_EQ(info->GetTokPos(), dup);
    info->SetBreakpoint(true);
    try {
        view.toggleBreak(id, dup);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Format("TScriptDebugger.DelBreakAtPos: no selection at pos: %d found", dup));
    }
    info->SetBreakpoint(false);
    try {
        view.toggleBreak(static_cast<uint16_t>(id + 100), 0);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TScriptDebugger.ToggleBreak: internal error");
    }

    view.run();
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Idle);
    EXPECT_EQ(Stack(task), "[S 9 ] ");
}

TEST_F(ScriptDebuggerTest, ARuntimeErrorIsShownAndSourcesLoadedByTheScriptAreAdded) {
    dir_.Write("lib.stx", "[D /v 5 ]");
    const std::string text = Format("[B '%s' loadobj pop\n  nosuchname ]", dir_ / "lib.stx");
    TScriptTask& task = LoadedTask("e.sct", text, true);
    task.Start();
    RunIdle();
    THeadlessDebuggerView& view = ViewOf(task);
    view.run();
    RunIdle();
    const std::vector<std::string>& calls = view.Calls();
    EXPECT_NE(std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.find("lib.stx)") != std::string::npos; }),
              calls.end());
    const std::string message = "[e.sct, 2] Runtime error: object with name 'nosuchname' not found";
    EXPECT_EQ(task.GetMessage(), message);
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{At(task, text, "nosuchname"), "ShowState(Error)", "ShowMessage(" + message + ")"}));
    EXPECT_EQ(ui_.Beeps(), 1);
}

TEST_F(ScriptDebuggerTest, TwoDebuggedTasksEachSeeOnlyTheirOwnPositions) {
    const std::string a_text = "[B 1 2 3 ]";
    const std::string b_text = "[B 'x' 'y' ]";
    TScriptTask& a = LoadedTask("a.sct", a_text, true);
    TScriptTask& b = LoadedTask("b2.sct", b_text, true);
    a.Start();
    RunIdle();
    b.Start();  // the most recent debug start must not take a's positions
    RunIdle();
    THeadlessDebuggerView& va = ViewOf(a);
    THeadlessDebuggerView& vb = ViewOf(b);
    va.Take();
    vb.Take();
    for (int i = 0; i < 2; ++i) {
        va.step();
        RunIdle();
        vb.step();
        RunIdle();
    }
    const std::vector<std::string> a_positions = Positions(va.Take());
    const std::vector<std::string> b_positions = Positions(vb.Take());
    EXPECT_EQ(a_positions, (std::vector<std::string>{At(a, a_text, "2"), At(a, a_text, "3")}));
    EXPECT_EQ(a.GetState(), S::Step);
    // b's second step ends its script: no token to show, then the end.
    EXPECT_EQ(b_positions, (std::vector<std::string>{At(b, b_text, "'y'"), "ClearPosition", "ClearPosition"}));
    EXPECT_EQ(Stack(a), "[S 1 2 ] ");
    EXPECT_EQ(Stack(b), "[S 'x' 'y' ] ");
    va.run();
    vb.run();
    RunIdle();
    EXPECT_EQ(Stack(a), "[S 1 2 3 ] ");
    EXPECT_FALSE(a.GetError());
    EXPECT_FALSE(b.GetError());
}

}  // namespace
}  // namespace tarvik::scripttasks::testing
