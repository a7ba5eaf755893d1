// The thread manager on real threads: client limit, events, watched descriptors, pausing, release.
#include <gtest/gtest.h>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/exception.h"
#include "runtime/thread_manager.h"

namespace tarvik::runtime::testing {
namespace {

constexpr auto kMargin = std::chrono::seconds(20);

// Counts calls and lets the test wait for the n-th one.
class CallCounter {
public:
    void Hit() {
        std::lock_guard lock(lock_);
        ++calls_;
        changed_.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, kMargin, [&] { return calls_ >= n; });
    }
    int Calls() {
        std::lock_guard lock(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int calls_ = 0;
};

TEST(ThreadManagerTest, SeventeenthClientIsRefused) {
    TThreadManager manager("TalkServer");
    TThreadClient* first = nullptr;
    for (size_t i = 0; i < TThreadManager::kMaxClients; ++i) {
        TThreadClient& c = manager.NewThreadClient({});
        if (!first) first = &c;
    }
    try {
        manager.NewThreadClient({});
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TThreadManager.NewThreadClient: maximum of clients reached");
    }
    first->Release();
    EXPECT_EQ(manager.ClientCount(), TThreadManager::kMaxClients - 1);
    manager.NewThreadClient({});
}

TEST(ThreadManagerTest, EventsAndWatchedDescriptorsCallTheClientOnTheManagerThread) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK), 0);
    CallCounter counter;
    std::string thread_name;  // written by the callback, read after WaitFor
    std::string read_bytes;
    TThreadManager manager("TalkServer");
    TThreadClient& client = manager.NewThreadClient([&](TThreadClient&) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        char buf[16];
        ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n > 0) read_bytes.append(buf, static_cast<size_t>(n));
        counter.Hit();
    });
    client.Signal();
    ASSERT_TRUE(counter.WaitFor(1));
    EXPECT_EQ(thread_name, "TalkServer");

    client.Watch(pipe_fds[0]);
    ASSERT_EQ(write(pipe_fds[1], "ab", 2), 2);
    ASSERT_TRUE(counter.WaitFor(2));
    EXPECT_EQ(read_bytes, "ab");

    // A hang-up calls once and disarms the descriptor; a spinning wait would keep calling.
    close(pipe_fds[1]);
    ASSERT_TRUE(counter.WaitFor(3));
    client.Signal();
    ASSERT_TRUE(counter.WaitFor(4));
    EXPECT_EQ(counter.Calls(), 4);
    client.Release();
    close(pipe_fds[0]);
}

TEST(ThreadManagerTest, PausedClientIsNotCalledUntilResumed) {
    CallCounter paused_calls, other_calls;
    TThreadManager manager("TalkServer");
    TThreadClient& paused = manager.NewThreadClient([&](TThreadClient&) { paused_calls.Hit(); });
    TThreadClient& other = manager.NewThreadClient([&](TThreadClient&) { other_calls.Hit(); });
    paused.SetPaused(true);
    paused.Signal();
    other.Signal();
    ASSERT_TRUE(other_calls.WaitFor(1));
    EXPECT_EQ(paused_calls.Calls(), 0);
    paused.SetPaused(false);  // the event stayed signalled
    ASSERT_TRUE(paused_calls.WaitFor(1));
}

TEST(ThreadManagerTest, ReleaseFromAnotherThreadReturnsAfterTheRunningCallback) {
    TThreadManager manager("TalkServer");
    std::promise<void> entered, proceed;
    std::atomic<bool> finished{false};
    auto proceed_future = proceed.get_future();
    TThreadClient& client = manager.NewThreadClient([&](TThreadClient&) {
        entered.set_value();
        proceed_future.wait();
        finished = true;
    });
    client.Signal();
    ASSERT_EQ(entered.get_future().wait_for(kMargin), std::future_status::ready);
    std::atomic<bool> finished_when_released{false};
    std::thread releaser([&] {
        client.Release();
        finished_when_released = finished.load();
    });
    proceed.set_value();
    releaser.join();
    EXPECT_TRUE(finished_when_released);
    EXPECT_EQ(manager.ClientCount(), 0u);
}

TEST(ThreadManagerTest, ClientReleasedInItsOwnCallbackIsNotCalledAgain) {
    TThreadManager manager("TalkServer");
    CallCounter calls, witness;
    TThreadClient& self_releasing = manager.NewThreadClient([&](TThreadClient& c) {
        calls.Hit();
        c.Release();
    });
    TThreadClient& other = manager.NewThreadClient([&](TThreadClient&) { witness.Hit(); });
    self_releasing.Signal();
    ASSERT_TRUE(calls.WaitFor(1));
    other.Signal();
    ASSERT_TRUE(witness.WaitFor(1));
    EXPECT_EQ(manager.ClientCount(), 1u);
    EXPECT_EQ(calls.Calls(), 1);
}

}  // namespace
}  // namespace tarvik::runtime::testing
