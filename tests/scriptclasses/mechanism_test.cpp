// The script-class mechanism: creation with operands, methods in index order, shared native
// objects freed with the last reference, and waiting and phased methods (a job that completes at
// once, later, or fails to start).
#include <gtest/gtest.h>

#include <vector>

#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"
#include "script_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

// A native object whose job the test completes.
struct TJob {
    explicit TJob(int64_t id) : id(id) { ++live; }
    ~TJob() { --live; }
    static inline int live = 0;
    static inline std::vector<TJob*> pending;
    int64_t id;
    int64_t bumps = 0;
    TScriptWait wait;
};

// Start's operand: 0 the job completes when the test says so, 1 it fails to start, 2 it
// completes while it starts.
void StartJob(TJob& job, TContextInterface& c) {
    if (RunAgain(c)) return;
    const int64_t mode = c.PopInteger();
    job.wait.Begin(c, [&] {
        if (mode == 1) throw Exception("job refused");
        if (mode == 2) job.wait.Continue();
        else TJob::pending.push_back(&job);
    });
}

// Adds 3 and 2 through the built-in, then answers ten times the sum.
void Phased(TJob&, TContextInterface& c) {
    if (c.GetWaitData() == 0) {
        c.PushInteger(3);
        c.PushInteger(2);
        CallAfter(c, 1, "add");
        return;
    }
    c.SetWaitData(0);
    c.PushInteger(c.PopInteger() * 10);
}

const TScriptMethod<TJob> kJobMethods[] = {
    {"Id", [](TJob& j, TContextInterface& c) { c.PushInteger(j.id); }},
    {"Bump", [](TJob& j, TContextInterface& c) { c.PushInteger(++j.bumps); }},
    {"Start", StartJob},
    {"Phased", Phased},
};

std::unique_ptr<TJob> CreateJob(TContextInterface& c, intptr_t parameter) {
    const int64_t id = c.PopInteger();
    if (id < 0) throw Exception("no such job");
    return std::make_unique<TJob>(id + parameter);
}

class MechanismTest : public ScriptClassTest {
protected:
    MechanismTest() {
        static auto* cls = new TNativeScriptClass<TJob>("TJobScriptClass", kJobMethods, CreateJob);
        if (!script::IsScriptClassAnnounced("TestJob")) script::AnnounceScriptClass("TestJob", *cls, 100);
        TJob::pending.clear();
    }
};

TEST_F(MechanismTest, ObjectsAreDictionariesOfTheirMethodsSharedByEveryCopy) {
    EXPECT_EQ(Run("5 TestJob /j exch def j.Id j count"), "[S 105 4 ] ");
    // dup and a second definition refer to one native object; it goes with the last reference.
    EXPECT_EQ(Run("1 TestJob dup /a exch def /b exch def a.Bump b.Bump a.Bump"), "[S 1 2 3 ] ");
    tasks_.clear();
    script::TRefObjManager::Instance().ReleasePool();
    EXPECT_EQ(TJob::live, 0);
}

TEST_F(MechanismTest, AMethodKeptLongerThanItsObject) {
    // The method object does not keep its object: redefining j frees it.
    EXPECT_EQ(Run("5 TestJob /j exch def j /Id get /m exch def m /j 0 def m"),
              "error: script object already destroyed");
    EXPECT_EQ(TJob::live, 0);
    EXPECT_EQ(Run("5 TestJob /j exch def j /Id get /m exch def m"), "[S 105 ] ");
}

TEST_F(MechanismTest, AFailedCreationPushesNothing) {
    EXPECT_EQ(Run("'x' [B -1 TestJob ] [B /Msg get ] tryexcept"), "[S 'x' 'no such job' ] ");
    EXPECT_EQ(TJob::live, 0);
}

TEST_F(MechanismTest, AJobThatCompletesWhileItStartsDoesNotHangTheScript) {
    EXPECT_EQ(Run("0 TestJob /j exch def 2 j.Start 'after'"), "[S 'after' ] ");
}

TEST_F(MechanismTest, AJobThatFailsToStartIsAScriptErrorAndNoWait) {
    EXPECT_EQ(Run("0 TestJob /j exch def [B 1 j.Start ] [B /Msg get ] tryexcept 2 j.Start 'after'"),
              "[S 'job refused' 'after' ] ");
}

// A class's own failures are script errors, caught however many came before; an operand of the
// wrong class is a failure of the script, and only the first of those in a run is caught.
TEST_F(MechanismTest, ClassFailuresAreCaughtEveryTimeAndOnlyTheFirstNativeFailureIs) {
    const auto caught = [](const std::string& call) { return "[B " + call + " ] [B /Msg get ] tryexcept "; };
    const std::pair<std::string, std::string> cases[] = {
        {"0 TestJob /j exch def " + caught("1 j.Start") + caught("1 j.Start") + caught("1 j.Start"),
         "[S 'job refused' 'job refused' 'job refused' ] "},
        {caught("-1 TestJob") + caught("-1 TestJob"), "[S 'no such job' 'no such job' ] "},
        // After a caught native failure, class failures are still caught.
        {"0 TestJob /j exch def " + caught("1 0 idiv") + caught("1 j.Start") + caught("1 j.Start"),
         "[S 'Division by zero' 'job refused' 'job refused' ] "},
        {"0 TestJob /j exch def " + caught("1 j.Start") + caught("'x' j.Start") + caught("'y' j.Start"),
         "error: Invalid class typecast"},
        {caught("1 0 idiv") + caught("1 0 idiv"), "error: Division by zero"},
    };
    for (const auto& [script, outcome] : cases) EXPECT_EQ(Run(script), outcome) << script;
}

// An uncaught class failure reports where the method was called.
TEST_F(MechanismTest, AnUncaughtClassFailureNamesItsPlace) {
    scripttasks::TScriptTask& task = LoadedTask("place.sct", "[B\n0 TestJob /j exch def\n1 j.Start\n]");
    task.Start();
    RunIdle();
    EXPECT_EQ(task.GetMessage(), "[place.sct, 3] Runtime error: job refused");
}

TEST_F(MechanismTest, TheScriptSleepsUntilItsJobCompletes) {
    scripttasks::TScriptTask& task = Start("0 TestJob /j exch def 0 j.Start 'after'");
    ASSERT_TRUE(task.IsActive());
    ASSERT_EQ(TJob::pending.size(), 1u);
    Advance(100000);
    RunIdle();
    EXPECT_TRUE(task.IsActive());
    TJob::pending[0]->wait.Continue();
    RunIdle();
    EXPECT_EQ(Outcome(task), "[S 'after' ] ");
}

TEST_F(MechanismTest, AnAbortedWaitIgnoresItsLateCompletion) {
    scripttasks::TScriptTask& task = Start("0 TestJob /j exch def 0 j.Start 'after'");
    ASSERT_EQ(TJob::pending.size(), 1u);
    TJob* job = TJob::pending[0];
    task.Abort();
    RunIdle();
    EXPECT_EQ(Outcome(task), "error: script task aborted");
    job->wait.Continue();
    RunIdle();
    EXPECT_FALSE(task.IsActive());
    EXPECT_EQ(Stack(task), "[S ] ");
}

TEST_F(MechanismTest, APhasedMethodRunsAgainAfterTheBuiltInItQueued) {
    EXPECT_EQ(Run("0 TestJob /j exch def j.Phased 'after'"), "[S 50 'after' ] ");
}

TEST_F(MechanismTest, AClassIsAnnouncedOnce) {
    TNativeScriptClass<TJob> other("TJobScriptClass", kJobMethods, CreateJob);
    try {
        script::AnnounceScriptClass("Timer", other, 0);
        FAIL() << "announced twice";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TStorageManager.AnnounceScriptClass: class with name 'Timer' already announced");
    }
    AnnounceScriptClasses();  // a second start-up in the process changes nothing
    EXPECT_TRUE(script::IsScriptClassAnnounced("timer"));
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
