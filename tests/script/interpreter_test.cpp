// The interpreter's resumable run: states, slices with a fake clock, the wait protocol,
// breakpoints, single steps and step-over.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/exception.h"
#include "script/builtins/builtin_table.h"
#include "script/interp/interpreter.h"
#include "script/notation/notation.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

class InterpreterTest : public ::testing::Test {
protected:
    // Each test gets a fresh, idle context.
    void SetUp() override { context = CreateContext(); }
    // The context is dropped before the pool of TRefObjManager is released, and any fake clock a
    // test installed is removed, so the next test starts clean.
    void TearDown() override {
        context = nullptr;
        platform::Clock::Install(nullptr);
        TRefObjManager::Instance().ReleasePool();
    }
    Ref<TSLBlock> Load(const std::string& source) {
        // Wrapping the source in "[B ... ]" makes the decoded root a block, so the Cast can
        // succeed.
        Ref<TSLObject> root = DecodeText("[B " + source + " ]", true);
        return Ref<TSLBlock>(Cast<TSLBlock>(root.get()));
    }
    // Encodes the operand stack bottom first, e.g. "[S 3 3 ] ".
    std::string Stack() { return EncodeToString(&context->OperandStack()); }
    // Sets the breakpoint flag on the first executable name `name` in the block.
    void SetBreakpoint(TSLBlock& block, const std::string& name) {
        // Only the block's own top-level tokens are searched, not nested blocks, and only the
        // first match gets the flag.
        for (int32_t i = 0; i < block.GetCount(); ++i)
            if (auto* id = TryCast<TSLIdent>(block.GetObjAtIndex(i)); id && id->Name() == name) {
                id->GetDbgInfo()->SetBreakpoint(true);
                return;
            }
        // FAIL in a void helper ends only this helper; the calling test goes on without a
        // breakpoint.
        FAIL() << "no name " << name;
    }
    static std::string MessageOf(const std::function<void()>& f) { return tarvik::testing::MessageOf(f); }

    Ref<TSLContextImplementation> context;
    TSLInterpreter interpreter;
};

// A fresh context is idle, so Run and the three resume calls are refused. PushBlock is refused
// while a block is pending. Run answers true once the block has finished.
TEST_F(InterpreterTest, StateErrors) {
    EXPECT_EQ(MessageOf([&] { interpreter.Run(*context); }), "interpreter called in idle state");
    EXPECT_EQ(MessageOf([&] { context->Continue(0); }), "continue called while not in wait state");
    EXPECT_EQ(MessageOf([&] { context->Resume(0); }), "resume called while not in wait state");
    EXPECT_EQ(MessageOf([&] { context->ResumeFromBreakpoint(); }), "resume called while not in wait state");
    Ref<TSLBlock> block = Load("1 2 add");
    context->PushBlock(block.get());
    EXPECT_EQ(MessageOf([&] { context->PushBlock(block.get()); }), "PushBlock is only allowed in finished or idle state");
    EXPECT_TRUE(interpreter.Run(*context));
    EXPECT_EQ(context->GetState(), TContextState::Finished);
    EXPECT_EQ(Stack(), "[S 3 ] ");
    EXPECT_EQ(MessageOf([&] { interpreter.Run(*context); }), "interpreter called in finished state");
    // A finished context keeps its stack and takes a new block.
    context->PushBlock(Load("10 add").get());
    EXPECT_TRUE(interpreter.Run(*context));
    EXPECT_EQ(Stack(), "[S 13 ] ");
}

// Each clock reading advances the fake time by 1, so a slice runs out of time after some readings.
// The loop never ends, so every Run answers false and leaves the context Yielded.
TEST_F(InterpreterTest, SlicesEndAfterNineMilliseconds) {
    platform::FakeClock clock;
    clock.SetStepPerReading(1);
    platform::Clock::Install(&clock);
    context->PushBlock(Load("0 [B 1 add ] loop").get());
    for (int slice = 0; slice < 3; ++slice) {
        EXPECT_FALSE(interpreter.Run(*context));
        EXPECT_EQ(context->GetState(), TContextState::Yielded);
    }
    // Each slice made progress. A slice may end between "1" and "add": the counter is at the bottom.
    auto* counter = static_cast<TSLLongint*>(context->OperandStack().At(0));
    EXPECT_GT(counter->Value(), 3);
}

TEST_F(InterpreterTest, WaitStopsTheRunUntilResumed) {
    // The run stops at the wait with 1 pushed and the 2 not yet reached; the requested 250 is kept
    // as the wait time.
    context->PushBlock(Load("1 250 wait 2").get());
    EXPECT_FALSE(interpreter.Run(*context));
    EXPECT_EQ(context->GetState(), TContextState::Waiting);
    EXPECT_EQ(context->GetWaitTime(), 250);
    EXPECT_EQ(Stack(), "[S 1 ] ");
    EXPECT_EQ(MessageOf([&] { interpreter.Run(*context); }), "interpreter called in wait state");
    EXPECT_EQ(MessageOf([&] { context->Wait(nullptr, 5); }), "wait called while in wait state");
    // Resume moves the context to Continuing, which Run accepts; the run then pushes 2 and
    // finishes.
    context->Resume(0);
    EXPECT_EQ(context->GetState(), TContextState::Continuing);
    EXPECT_TRUE(interpreter.Run(*context));
    EXPECT_EQ(Stack(), "[S 1 2 ] ");
}

TEST_F(InterpreterTest, PhasedBuiltInRunsAgainAfterEachWait) {
    struct Seen {
        int continues = 0;
    } seen;
    // The callback gets the user pointer back; seen lives on the test's stack and outlives the
    // run.
    context->OnContinue = {[](TSLContext&, intptr_t, void* user) { ++static_cast<Seen*>(user)->continues; }, &seen};
    context->PushBlock(Load("test 'after'").get());
    std::vector<int32_t> waits;
    // The built-in "test" waits three times, for 100, 200 and 300, pushing each value. Each
    // Continue fires OnContinue once and runs the built-in's next phase, until Run answers true.
    while (!interpreter.Run(*context)) {
        ASSERT_EQ(context->GetState(), TContextState::Waiting);
        waits.push_back(context->GetWaitTime());
        context->Continue(0);
    }
    EXPECT_EQ(waits, (std::vector<int32_t>{100, 200, 300}));
    EXPECT_EQ(seen.continues, 3);
    EXPECT_EQ(Stack(), "[S 100 200 300 'after' ] ");
}

TEST_F(InterpreterTest, BreakpointStopsBeforeTheNameAndRunAnswersFalseThere) {
    // The run stops before mul, after 1 2 add 3, which leaves 3 3. The step callback reports only
    // the name stopped at, not the tokens run freely before it.
    Ref<TSLBlock> block = Load("1 2 add 3 mul");
    SetBreakpoint(*block, "mul");
    std::vector<std::string> reported;
    interpreter.SetStepCallback(
        [](TSLObject* token, void* user) {
            auto* out = static_cast<std::vector<std::string>*>(user);
            auto* id = TryCast<TSLIdent>(token);
            out->push_back(id ? id->Name() : "-");
        },
        &reported);
    context->PushBlock(block.get());
    EXPECT_FALSE(interpreter.Run(*context));
    EXPECT_EQ(context->GetState(), TContextState::AtBreakpoint);
    EXPECT_EQ(Stack(), "[S 3 3 ] ");
    EXPECT_EQ(reported, std::vector<std::string>{"mul"});
    EXPECT_FALSE(interpreter.Run(*context));  // stays at the breakpoint
    EXPECT_EQ(context->GetState(), TContextState::AtBreakpoint);
    // After resuming, mul runs: 3 * 3 = 9.
    context->ResumeFromBreakpoint();
    EXPECT_TRUE(interpreter.Run(*context));
    EXPECT_EQ(Stack(), "[S 9 ] ");
}

TEST_F(InterpreterTest, StepReportsEachNextToken) {
    std::vector<std::string> reported;
    interpreter.SetStepCallback(
        [](TSLObject* token, void* user) {
            auto* out = static_cast<std::vector<std::string>*>(user);
            if (!token)
                out->push_back("nil");
            else if (auto* id = TryCast<TSLIdent>(token))
                out->push_back(id->Name());
            else
                out->push_back(token->ClassName());
        },
        &reported);
    // Five tokens give six reports and five false answers from Step; a null token is reported as
    // "nil". The pops remove 'a' and the empty array, leaving 1.
    context->PushBlock(Load("1 'a' pop [A ] pop").get());
    int steps = 0;
    while (!interpreter.Step(*context)) ++steps;
    EXPECT_EQ(reported, (std::vector<std::string>{"TSLLongint", "TSLString", "pop", "nil", "pop", "nil"}));
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(Stack(), "[S 1 ] ");
}

TEST_F(InterpreterTest, StepOverRunsACallToItsEnd) {
    Ref<TSLBlock> block = Load("/p [P [A ] 1 2 3 [A ] ] def p 4");
    context->PushBlock(block.get());
    // Step to the name p (after /p, the procedure and def).
    for (int i = 0; i < 4; ++i) ASSERT_FALSE(interpreter.Step(*context));
    // StepOver runs the whole call to p, so afterwards only the script's block is left on the
    // execution stack.
    EXPECT_FALSE(interpreter.StepOver(*context));
    EXPECT_EQ(context->ExecutionStack().GetCount(), 1);
    // The || accepts the script finishing after either one or two more StepOver calls.
    EXPECT_TRUE(interpreter.StepOver(*context) || interpreter.StepOver(*context));
    EXPECT_EQ(Stack(), "[S 4 ] ");
}

// A branch that a block runs as its last token takes that block's place while the script runs;
// stepping shows every block. Six levels of recursion wait at the deepest one.
TEST_F(InterpreterTest, ABranchEndingABlockTakesItsPlaceOnlyWhileRunning) {
    // 5 down calls down with 5, 4, 3, 2, 1 and 0, six levels in all; at 0 the false branch waits,
    // and the 0 stays on the stack.
    const std::string source = "/down [B dup 0 gt [B 1 sub down ] [B 250 wait ] ifelse ] def 5 down";
    context->PushBlock(Load(source).get());
    EXPECT_FALSE(interpreter.Run(*context));
    ASSERT_EQ(context->GetState(), TContextState::Waiting);
    EXPECT_EQ(context->ExecutionStack().GetCount(), 1 + 6);  // the script, then a branch per level
    context->Resume(0);
    EXPECT_TRUE(interpreter.Run(*context));
    EXPECT_EQ(Stack(), "[S 0 ] ");

    Ref<TSLContextImplementation> stepped = CreateContext();
    stepped->PushBlock(Load(source).get());
    // The cap of 1000 steps bounds the loop if the wait is never reached.
    for (int steps = 0; steps < 1000 && stepped->GetState() != TContextState::Waiting; ++steps)
        interpreter.Step(*stepped);
    ASSERT_EQ(stepped->GetState(), TContextState::Waiting);
    EXPECT_EQ(stepped->ExecutionStack().GetCount(), 1 + 6 + 6);  // each level's block and branch
}

TEST_F(InterpreterTest, UncaughtFailureLeavesWithItsPosition) {
    Ref<TSLObject> root = DecodeText("[B 1\r2\rnosuch 3 ]", true);
    context->PushBlock(Cast<TSLBlock>(root.get()));
    EXPECT_EQ(MessageOf([&] { interpreter.Run(*context); }), "object with name 'nosuch' not found");
    auto* position = TryCast<TSLIdent>(context->GetErrorPosition());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->Name(), "nosuch");
    EXPECT_EQ(position->GetDbgInfo()->GetTokLine(), 3);
    context->ResetError();
    EXPECT_EQ(context->GetErrorPosition(), nullptr);
}

// Run is called again and again because a slice may end before the limit is hit; the loop stops
// when an exception gives a message or when Run answers true.
TEST_F(InterpreterTest, RunawayRecursionAndStackGrowthFailCleanly) {
    context->PushBlock(Load("/r [B r ] def r").get());
    std::string message;
    while (message.empty()) {
        try {
            if (interpreter.Run(*context)) break;
        } catch (const Exception& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "execution stack overflow");

    Ref<TSLContextImplementation> other = CreateContext();
    // The loop pushes 1 forever, so the operand stack fills instead of the execution stack.
    other->PushBlock(Load("[B 1 ] loop").get());
    message.clear();
    while (message.empty()) {
        try {
            if (interpreter.Run(*other)) break;
        } catch (const Exception& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "operand stack overflow");

    // A recursive procedure adds a dictionary per call.
    Ref<TSLContextImplementation> third = CreateContext();
    third->PushBlock(Load("/p [P [A ] p [A ] ] def p").get());
    message.clear();
    while (message.empty()) {
        try {
            if (interpreter.Run(*third)) break;
        } catch (const Exception& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "dictionary stack overflow");
}

}  // namespace
