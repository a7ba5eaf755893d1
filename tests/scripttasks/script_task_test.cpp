// Script tasks under the fake clock: states and events, waits and slices, runtime errors,
// restarts, aborts (also of a wait that is never answered), the factory and the manager.
#include <gtest/gtest.h>

#include <vector>

#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "script/interp/context_impl.h"
#include "scripttasks/auto_free.h"
#include "scripttasks/task_factory.h"
#include "scripttasks/task_manager.h"
#include "script_task_fixture.h"

namespace tarvik::scripttasks::testing {
namespace {

using S = TScriptTaskState;

// A job that is started and never answered: the built-in waits without time-out and remembers
// the wait, so the test can complete it late.
struct NeverAnswered {
    // The context and wait serial of the latest wait started by "never", kept so a test can
    // complete that wait late; a test clears context before each case.
    static inline script::TSLContextImplementation* context = nullptr;
    static inline uint32_t serial = 0;
};

// "never" runs twice per call. The first run, with wait data 0, starts a wait without time-out.
// When that wait is continued it runs again with wait data 1, resets it to 0 and pushes
// 'answered', so a later call starts a fresh wait.
class TSLNeverProcedure final : public script::TSLInternalProcedure {
    TSL_CLASS(TSLNeverProcedure, TSLInternalProcedure)
    void Execute(script::TSLContext& c) override {
        auto& context = static_cast<script::TSLContextImplementation&>(c);
        if (context.GetWaitData() != 0) {
            context.SetWaitData(0);
            context.Interface().PushString("answered");
            return;
        }
        // The wait data is set before waiting so that the run after completion takes the answered
        // branch.
        context.SetWaitData(1);
        context.Wait(this, runtime::kNoTimeout);
        NeverAnswered::context = &context;
        NeverAnswered::serial = context.WaitSerial();
    }
};

TEST_F(ScriptTaskTest, StatesAndEventsOfARunThenARestartAfterIdle) {
    // 1 2 add leaves 3, which the first half of the test pops as the result.
    TScriptTask& task = LoadedTask("sum.sct", "[B 1 2 add ]");
    std::vector<std::string> events;
    // OnStart sees the task already in Run and OnFinish sees it back in Idle, as the expected
    // events show.
    task.OnStart = [&](TScriptTaskInterface& t) { events.push_back(std::string("start ") + StateName(t.GetState())); };
    task.OnFinish = [&](TScriptTaskInterface& t) { events.push_back(std::string("finish ") + StateName(t.GetState())); };
    EXPECT_EQ(task.GetState(), S::Idle);
    EXPECT_FALSE(task.IsActive());

    // One scheduler step at a time: the table of transitions of a plain run.
    task.Start();
    // A plain run passes through these four states, one per scheduler step; the loop stops
    // stepping once Idle is reached.
    const S expected[] = {S::StartRun, S::Run, S::Finished, S::Idle};
    for (S state : expected) {
        EXPECT_EQ(task.GetState(), state) << StateName(task.GetState());
        EXPECT_EQ(task.IsActive(), state != S::Idle);
        if (state != S::Idle) scheduler_.Step();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"start Run", "finish Idle"}));
    EXPECT_FALSE(task.GetError());
    // The result of 1 2 add is an integer object of class TSLLongint.
    EXPECT_EQ(task.PopResult()->GetClass().name, std::string("TSLLongint"));

    // Not idle: refused; after Idle the same task runs again with its block pushed anew.
    task.Start();
    // The first Start left the task in StartRun, so a second Start before Idle raises.
    try {
        task.Start();
        ADD_FAILURE() << "a second Start was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TScriptTask.Start: script task not idle");
    }
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Idle);
    // The first result was popped, so only the restarted run's 3 is on the stack.
    EXPECT_EQ(Stack(task), "[S 3 ] ");
    // Two starts and two finishes.
    EXPECT_EQ(events.size(), 4u);
    RunIdle();
    EXPECT_EQ(scheduler_.Count(), 0) << "an idle task waits on its signal";
}

TEST_F(ScriptTaskTest, AnUndefinedNameEndsTheTaskWithItsFileAndLine) {
    TScriptTask& task = LoadedTask("x.sct", "[B 1\n  nosuchname 2 ]\n");
    bool finished_with_error = false;
    task.OnFinish = [&](TScriptTaskInterface& t) { finished_with_error = t.GetError(); };
    task.Start();
    RunIdle();
    const std::string message = "[x.sct, 2] Runtime error: object with name 'nosuchname' not found";
    EXPECT_EQ(task.GetState(), S::Idle);
    EXPECT_TRUE(finished_with_error);
    EXPECT_EQ(task.GetMessage(), message);
    // Besides the message, the error goes to the debug log and makes one beep.
    EXPECT_TRUE(Logged("[0010] ***ERROR: " + message));
    EXPECT_EQ(ui_.Beeps(), 1);

    // A failed run is given up whole: the next start runs from the beginning, and "log" writes
    // its line under the same id.
    dir_.Write("y.sct", "[B 'hello' log 7 ]");
    // Loading another script and starting it again needs no reset after the error.
    task.LoadScript(dir_ / "y.sct");
    task.Start();
    RunIdle();
    EXPECT_FALSE(task.GetError());
    EXPECT_EQ(task.GetMessage(), "");
    EXPECT_EQ(Stack(task), "[S 7 ] ");
    EXPECT_TRUE(Logged("[0010] ***INFO: hello"));
}

TEST_F(ScriptTaskTest, FailuresOutsideAFileAndOfTheTaskItself) {
    struct Case {
        const char* script;
        const char* message;
    };
    // Scripts decoded from a string carry no file, so their messages have no "[file, line]"
    // prefix.
    const Case cases[] = {
        // No position with debug information: decoded from a string.
        {"[B 1 0 idiv ]", "Runtime error: Division by zero"},
        // The script's own abort: nothing after it runs.
        {"[B 1 abort 2 ]", "script task aborted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TScriptTask& task = NewTask();
        task.SetContext(script::CreateContext().get());
        task.SetBlock(script::Cast<script::TSLBlock>(script::CurrentStorageManager().DecodeString(c.script).get()));
        task.Start();
        RunIdle();
        EXPECT_TRUE(task.GetError());
        EXPECT_EQ(task.GetMessage(), c.message);
        // Only the abort case checks the stack: 1 is there and 2 never ran.
        if (std::string(c.message) == "script task aborted") {
            EXPECT_EQ(Stack(task), "[S 1 ] ");
        }
    }
    // A task without a context refuses both PushParameter and PopResult.
    TScriptTask& empty = NewTask();
    try {
        empty.PushParameter(nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TScriptTask.PushParameter: Context not initialized");
    }
    try {
        empty.PopResult();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TScriptTask.PopResult: Context not initialized");
    }
}

TEST_F(ScriptTaskTest, ParametersGoInAndResultsComeOutEmptyStackGivesNil) {
    TScriptTask& task = LoadedTask("mul.sct", "[B 10 mul ]");
    // The parameter 4 is on the stack before the block runs, so 10 mul gives 40.
    task.PushParameter(script::New<script::TSLLongint>(4).get());
    task.Start();
    RunIdle();
    script::Ref<script::TSLObject> result = task.PopResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(script::Cast<script::TSLLongint>(result.get())->Value(), 40);
    // The stack is empty after the first pop, so the second PopResult gives a null reference.
    EXPECT_FALSE(task.PopResult());
}

TEST_F(ScriptTaskTest, AWaitSleepsWithoutStepsUntilItsTimeHasPassed) {
    TScriptTask& task = LoadedTask("w.sct", "[B 1 1000 wait 2 ]");
    task.Start();
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Run);
    EXPECT_EQ(Stack(task), "[S 1 ] ");
    // After 999 of the 1000 ms nothing is ready to step; the last millisecond wakes the task,
    // which pushes 2 and ends.
    Advance(999);
    EXPECT_EQ(scheduler_.Count(), 0) << "woken before its time";
    Advance(1);
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Idle);
    EXPECT_EQ(Stack(task), "[S 1 2 ] ");

    // No time at all: it goes on at the next turn, without a timer.
    dir_.Write("z.sct", "[B 0 wait -5 wait 3 ]");
    // The operands of both waits are consumed, and neither zero nor negative time stops the
    // script.
    task.LoadScript(dir_ / "z.sct");
    task.Start();
    RunIdle();
    EXPECT_EQ(Stack(task), "[S 3 ] ");
}

TEST_F(ScriptTaskTest, AScriptThatNeverWaitsYieldsWhileAnotherKeepsItsWaits) {
    // The looping script's slices end by a clock of its own that moves with every reading; the
    // timers keep the fixture's clock.
    platform::FakeClock slice_clock;
    // Each reading of slice_clock moves it 1 ms, so the busy task's slices end after a bounded
    // number of readings, while sleeper's 100 ms waits run on the fixture's clock.
    slice_clock.SetStepPerReading(1);
    TScriptTask& busy = LoadedTask("busy.sct", "[B 0 [B 1 add ] loop ]");
    busy.SetSliceClock(&slice_clock);
    TScriptTask& sleeper = LoadedTask("sleeper.sct", "[B 0 3 [B 100 wait 1 add ] repeat ]");
    busy.Start();
    sleeper.Start();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) scheduler_.Step();
        EXPECT_EQ(sleeper.GetState(), S::Run);
        // The sleeping task waits on its timer and is not counted as ready.
        EXPECT_EQ(scheduler_.Count(), 1) << "only the busy task is ready while the other sleeps";
        // 100 ms wakes sleeper for one more add.
        Advance(100);
    }
    for (int i = 0; i < 20; ++i) scheduler_.Step();
    EXPECT_EQ(sleeper.GetState(), S::Idle) << "its three waits ended in their 100 ms rhythm";
    EXPECT_EQ(Stack(sleeper), "[S 3 ] ");
    EXPECT_EQ(busy.GetState(), S::Run);
    busy.Abort();
    RunIdle();
    EXPECT_EQ(busy.GetMessage(), "script task aborted");
}

// Both cases stop in a wait after pushing 1: one without time-out, one of 5000 ms. The context is
// held by the test so the late completion can be sent after the task has finished.
TEST_F(ScriptTaskTest, AbortEndsAWaitAtOnceAndTheLateCompletionHarmsNothing) {
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"a job never answered", "[B 1 never 'after' ]"},
        {"a long wait", "[B 1 5000 wait 'after' ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NeverAnswered::context = nullptr;
        TScriptTask& task = NewTask();
        script::Ref<script::TSLContextImplementation> context = script::CreateContext();
        // "never" goes into the top dictionary of the context so the script finds it by name.
        static_cast<script::TSLDictionary*>(context->DictionaryStack().Top())
            ->AddObject("never", script::New<TSLNeverProcedure>().get());
        task.SetContext(context.get());
        task.SetBlock(script::Cast<script::TSLBlock>(script::CurrentStorageManager().DecodeString(c.script).get()));
        int finishes = 0;
        task.OnFinish = [&](TScriptTaskInterface&) { ++finishes; };
        task.Start();
        RunIdle();
        ASSERT_EQ(context->GetState(), script::TContextState::Waiting);
        // The serial of the cancelled wait, taken before the abort so the test can complete that
        // very wait afterwards.
        const uint32_t serial = context->WaitSerial();

        task.Abort();
        RunIdle();
        EXPECT_EQ(task.GetState(), S::Idle);
        EXPECT_TRUE(task.GetError());
        EXPECT_EQ(task.GetMessage(), "script task aborted");
        EXPECT_EQ(finishes, 1);
        EXPECT_TRUE(context->Cancelled());

        // The late completion and the late time-out: nothing runs, nothing raises.
        context->Continue(0);
        context->ContinueWait(serial, 0);
        // 5000 ms passes the long wait's due time, yet 'after' is never pushed and OnFinish does
        // not run again.
        Advance(5000);
        RunIdle();
        EXPECT_EQ(Stack(task), "[S 1 ] ");
        EXPECT_EQ(finishes, 1);

        // The task and its context serve the next run.
        task.SetBlock(script::Cast<script::TSLBlock>(script::CurrentStorageManager().DecodeString("[B 2 ]").get()));
        task.Start();
        RunIdle();
        EXPECT_FALSE(task.GetError());
        // The aborted run's 1 is still on the stack, so the new run adds 2 to the same context.
        EXPECT_EQ(Stack(task), "[S 1 2 ] ");
    }
}

TEST_F(ScriptTaskTest, AnAnsweredJobContinuesTheScriptAtOnce) {
    TScriptTask& task = NewTask();
    script::Ref<script::TSLContextImplementation> context = script::CreateContext();
    static_cast<script::TSLDictionary*>(context->DictionaryStack().Top())->AddObject("never", script::New<TSLNeverProcedure>().get());
    task.SetContext(context.get());
    task.SetBlock(script::Cast<script::TSLBlock>(script::CurrentStorageManager().DecodeString("[B never 3 ]").get()));
    task.Start();
    RunIdle();
    // A wait without time-out schedules nothing until it is answered.
    EXPECT_EQ(scheduler_.Count(), 0);
    const uint32_t serial = NeverAnswered::serial;
    // A serial that does not match the pending wait is ignored.
    context->ContinueWait(serial + 1, 0);  // another wait's completion: ignored
    EXPECT_EQ(scheduler_.Count(), 0);
    // The matching serial resumes the wait: "never" runs again, pushes 'answered', and the script
    // goes on to push 3.
    context->ContinueWait(serial, 0);
    RunIdle();
    EXPECT_EQ(task.GetState(), S::Idle);
    EXPECT_EQ(Stack(task), "[S 'answered' 3 ] ");
}

TEST_F(ScriptTaskTest, FactoryManagerAndAutoFree) {
    script::TStorageManager& storage = script::CurrentStorageManager();
    try {
        // Announcing nullptr leaves no factory, so CreateScriptTask raises.
        storage.AnnounceTaskFactory(nullptr);
        storage.CreateScriptTask();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TStorageManager.CreateScriptTask: no ScriptClassFactory announced");
    }
    // With the factory announced, each created task registers with the manager, and the listener
    // counts every addition.
    AnnounceScriptTasks(storage);
    TScriptTaskManager& manager = ScriptTaskManager();
    int changes = 0;
    const TScriptTaskManager::Listener listener = [](void* user) { ++*static_cast<int*>(user); };
    manager.AddListener(listener, &changes);
    const int32_t before = manager.GetCount();

    TScriptTaskInterface* first = storage.CreateScriptTask();
    TScriptTaskInterface* second = storage.CreateScriptTask();
    // IDs follow one another and, as the third task shows, a deleted task's ID is not handed out
    // again.
    EXPECT_EQ(second->GetID(), first->GetID() + 1);
    EXPECT_EQ(manager.GetCount(), before + 2);
    EXPECT_EQ(manager.IndexOf(second), before + 1);
    EXPECT_EQ(changes, 2);
    // Deleting a task takes it out of the manager at once.
    delete first;
    EXPECT_EQ(manager.IndexOf(first), -1);
    TScriptTaskInterface* third = storage.CreateScriptTask();
    EXPECT_EQ(third->GetID(), second->GetID() + 1) << "IDs are never reused";
    delete third;

    // An auto-free task goes at the next pool drain after it ended, not before.
    dir_.Write("a.sct", "[B 5 ]");
    // An auto-free task ends its run but stays listed until ReleasePool drains the pool.
    second->SetAutoFree(true);
    second->LoadScript(dir_ / "a.sct");
    second->Start();
    EXPECT_EQ(manager.GetActiveCount(), 1);
    RunIdle();
    EXPECT_EQ(manager.GetActiveCount(), 0);
    EXPECT_NE(manager.IndexOf(second), -1);
    script::TRefObjManager::Instance().ReleasePool();
    EXPECT_EQ(manager.IndexOf(second), -1);
    EXPECT_EQ(manager.GetCount(), before);
    manager.RemoveListener(listener, &changes);
    // After RemoveListener, creating and deleting a task leaves the count where it was.
    const int seen = changes;
    delete storage.CreateScriptTask();
    EXPECT_EQ(changes, seen);
}

}  // namespace
}  // namespace tarvik::scripttasks::testing
