// Reference counting, the auto-release pool, the trace hook and deep destruction.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

class RefObjTest : public ::testing::Test {
protected:
    // Draining the shared auto-release pool after every test stops objects one test left in it
    // from changing the next test's live count or pool size.
    void TearDown() override { TRefObjManager::Instance().ReleasePool(); }
};

TEST_F(RefObjTest, ReleaseOfObjectHeldOnceDestroysItAtOnce) {
    // The live count is read as a baseline rather than taken as zero, because the manager is one
    // process-wide instance shared with every other test.
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    auto* obj = new TSLLongint(5);
    // A freshly constructed object is floating (count zero) yet is already counted as live.
    EXPECT_EQ(obj->GetRefCount(), 0);
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live + 1);
    obj->Retain();
    // Retain moves the count from 0 to 1 and Release from 1 to 0, which destroys the object at
    // once, so the live count is back at the baseline with no pool drain.
    obj->Release();
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live);
}

TEST_F(RefObjTest, ReleaseAndAutoReleaseOfFloatingObjectFail) {
    auto* floating = new TSLBoolean(true);
    try {
        // Release on a count of zero throws instead of destroying, and the message names the class
        // and the method.
        floating->Release();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSLBoolean.Release: reference counter is zero");
    }
    try {
        floating->AutoRelease();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSLBoolean.AutoRelease: reference counter is zero");
    }
    // Neither call destroyed the object, so it is still owned here and must be deleted directly.
    delete floating;
}

TEST_F(RefObjTest, PoppedAndKeptObjectSurvivesUntilPoolDrain) {
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    // Draining first makes the PoolSize of 1 checked below count only the popped number.
    TRefObjManager::Instance().ReleasePool();
    {
        Ref<TSLStack> stack = New<TSLStack>();
        stack->Push(New<TSLLongint>(7).get());
        // Pop(true) removes the element from the stack but keeps it alive through the pool, so the
        // stack count drops to 0 while the pool gains one entry.
        TSLObject* kept = stack->Pop(true);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(stack->GetCount(), 0);
        EXPECT_EQ(TRefObjManager::Instance().PoolSize(), 1u);
        EXPECT_EQ(static_cast<TSLLongint*>(kept)->Value(), 7);
    }
    // The stack and the temporary Ref are gone by now, but the popped number is still alive, one
    // above the baseline, until the pool is drained.
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live + 1);
    TRefObjManager::Instance().ReleasePool();
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live);
    EXPECT_EQ(TRefObjManager::Instance().PoolSize(), 0u);
}

TEST_F(RefObjTest, AutoReleasedConstructionIsHeldByThePool) {
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    // Passing true auto-releases the object as it is built: its count is 1 and that reference
    // belongs to the pool, so draining the pool alone destroys it.
    auto* obj = new TSLDouble(1.5, true);
    EXPECT_EQ(obj->GetRefCount(), 1);
    TRefObjManager::Instance().ReleasePool();
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live);
}

TEST_F(RefObjTest, PoolGrowsBeyondItsInitialCapacity) {
    // Each of the 5000 auto-released numbers takes one pool slot. The capacity check shows the
    // pool grew to hold them, and TearDown drains them.
    for (int i = 0; i < 5000; ++i) new TSLLongint(i, true);
    EXPECT_EQ(TRefObjManager::Instance().PoolSize(), 5000u);
    EXPECT_GE(TRefObjManager::Instance().PoolCapacity(), 5000u);
}

TEST_F(RefObjTest, TraceHookReportsCreationAndDestruction) {
    std::vector<std::string> lines;
    // The hook gets each trace line and the user pointer given with it; here it appends the line
    // to the local vector.
    TRefObjManager::Instance().SetTraceHook(
        [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &lines);
    { Ref<TSLArray> a = New<TSLArray>(); }
    // The hook is cleared before `lines` goes out of scope, since the manager keeps a pointer to
    // it.
    TRefObjManager::Instance().SetTraceHook(nullptr, nullptr);
    // The scoped array produces exactly one line for its creation and one for its destruction, in
    // that order.
    EXPECT_EQ(lines, (std::vector<std::string>{"Create TSLArray", "Destroy TSLArray"}));
}

// Dead numbers and booleans may be kept for reuse; counts, values and the trace must not show it.
TEST_F(RefObjTest, ReusedNumbersLookNewToCountsValuesAndTheTrace) {
    TRefObjManager& manager = TRefObjManager::Instance();
    const int64_t live = manager.LiveObjects();
    for (int i = 0; i < 1000; ++i) {
        Ref<TSLLongint> n = New<TSLLongint>(i);
        Ref<TSLDouble> x = New<TSLDouble>(i * 0.5);
        Ref<TSLBoolean> b = New<TSLBoolean>(i % 2 == 0);
        // The previous pass's three objects are gone before this check, so the live count stays at
        // baseline plus 3 on every pass, whether or not their storage is used again.
        ASSERT_EQ(manager.LiveObjects(), live + 3);
        ASSERT_EQ(n->Value(), i);
        ASSERT_EQ(x->Value(), i * 0.5);
        ASSERT_EQ(b->Value(), i % 2 == 0);
        // A number built in reused storage must start with the Ref's single count, not a count
        // left over from its previous life.
        ASSERT_EQ(n->GetRefCount(), 1);
    }
    EXPECT_EQ(manager.LiveObjects(), live);

    std::vector<std::string> lines;
    manager.SetTraceHook(
        [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &lines);
    { Ref<TSLLongint> n = New<TSLLongint>(1); }
    manager.SetTraceHook(nullptr, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"Create TSLLongint", "Destroy TSLLongint"}));
}

TEST_F(RefObjTest, DestroyingHeldObjectIsReportedNotThrown) {
    std::string report;
    // The sink stores the diagnostic text. Destroying an object whose count is not zero is
    // reported there instead of throwing from the destructor.
    platform::SetDiagnosticSink([](std::string_view text, void* user) { *static_cast<std::string*>(user) = text; }, &report);
    auto* obj = new TSLLongint(1);
    obj->Retain();
    // delete bypasses Release while the count is still 1, which is the misuse the report names.
    delete obj;
    platform::SetDiagnosticSink(nullptr, nullptr);
    EXPECT_EQ(report, "Error using reference counting");
}

TEST_F(RefObjTest, DeepTreeIsDestroyedWithoutDeepRecursion) {
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    {
        Ref<TSLArray> root = New<TSLArray>();
        TSLArray* cur = root.get();
        // Each pass's `next` Ref dies at the end of the pass, leaving the parent array as its only
        // owner. The million-level chain then hangs from root alone, and releasing root at the end
        // of the scope must destroy every level.
        for (int i = 0; i < 1000000; ++i) {
            Ref<TSLArray> next = New<TSLArray>();
            cur->Add(next.get());
            cur = next.get();
        }
    }
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live);
}

}  // namespace

namespace {

// A holder destroyed at thread exit, after the thread's destruction queue: releasing a tree then
// must still work.
TEST(RefObjExitTest, HolderDestroyedAfterTheQueueAtThreadExit) {
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    std::thread worker([] {
        static thread_local Ref<TSLArray> holder = New<TSLArray>();  // made before the queue
        Ref<TSLArray> child = New<TSLArray>();
        child->Add(New<TSLLongint>(1).get());
        holder->Add(child.get());
        // Dropping the local Ref leaves the holder as the child's only owner, so the child and its
        // number go only when the holder is destroyed at thread exit.
        child = nullptr;
        // Touch the queue now, so that it is destroyed before the holder.
        Ref<TSLArray> scratch = New<TSLArray>();
        // The nested array is released when the lambda ends, so the thread's destruction queue is
        // in use before the thread exits.
        scratch->Add(New<TSLArray>().get());
    });
    worker.join();
    // join returns only after the worker's thread-local destructors have run, so every object the
    // worker made, the holder's tree included, must be gone.
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live);
}

TEST(RefObjExitTest, NumbersDyingOnAThreadAndAtItsExitAreAllReleased) {
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    std::thread worker([] {
        static thread_local Ref<TSLArray> holder = New<TSLArray>();
        // This number's only owner is the thread-local holder.
        holder->Add(New<TSLLongint>(1).get());  // dies at thread exit
        // Short-lived numbers and booleans die on the worker every pass. Any kept for reuse on
        // that thread must also be freed by thread exit for the count to return to the baseline.
        for (int i = 0; i < 1000; ++i) {
            Ref<TSLLongint> n = New<TSLLongint>(i);
            Ref<TSLBoolean> b = New<TSLBoolean>(true);
        }
    });
    worker.join();
    EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live);
}

}  // namespace
