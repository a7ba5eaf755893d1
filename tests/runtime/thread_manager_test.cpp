// The thread manager on real threads: client limit, events, watched descriptors, pausing, release,
// and waits that fail.
#include <gtest/gtest.h>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "runtime/thread_manager.h"
#include "support/cpu_time.h"
#include "support/test_support.h"

namespace tarvik::runtime::testing {
namespace {

// The bound on every wait in this file, so a broken manager fails a test instead of hanging it.
constexpr auto kMargin = std::chrono::seconds(20);

// Counts calls and lets the test wait for the n-th one.
class CallCounter {
public:
    void Hit() {
        std::lock_guard lock(lock_);
        ++calls_;
        changed_.notify_all();
    }
    // Calls made before the wait count too, because the predicate is checked before blocking;
    // returns false if the margin passes with fewer than n calls.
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

// Fills the manager to kMaxClients with empty callbacks, which never run since no client is
// signalled; releasing one frees exactly one slot, so the count drops by one and the next client
// is accepted.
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
    // Non-blocking, so a read in a call caused by Signal, with the pipe empty, returns -1 instead
    // of blocking the manager's thread.
    ASSERT_EQ(fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK), 0);
    CallCounter counter;
    std::string thread_name;  // written by the callback, read after WaitFor
    std::string read_bytes;
    TThreadManager manager("TalkServer");
    // Records the calling thread's name, drains up to 16 bytes and counts the call;
    // pthread_getname_np needs a 16-byte buffer, and the name shows the call runs on the manager's
    // own thread.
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

    // Once watched, the readable pipe causes the second call, which reads "ab" in one go.
    client.Watch(pipe_fds[0]);
    ASSERT_EQ(write(pipe_fds[1], "ab", 2), 2);
    ASSERT_TRUE(counter.WaitFor(2));
    EXPECT_EQ(read_bytes, "ab");

    // A hang-up calls once and disarms the descriptor; a wait that kept it would spin.
    close(pipe_fds[1]);
    ASSERT_TRUE(counter.WaitFor(3));
    // A manager that kept polling the closed descriptor would burn CPU in this window; the count
    // staying at 3 shows no extra calls, and a later Signal still arrives.
    EXPECT_LT(tarvik::testing::ProcessCpuTimeOverSpinWindow(), tarvik::testing::kSpinLimit) << "a thread spins";
    EXPECT_EQ(counter.Calls(), 3);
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
    // The paused client's signal stays pending while the other client is still served, so pausing
    // does not block the manager's thread; unpausing delivers the pending event.
    paused.SetPaused(true);
    paused.Signal();
    other.Signal();
    ASSERT_TRUE(other_calls.WaitFor(1));
    EXPECT_EQ(paused_calls.Calls(), 0);
    paused.SetPaused(false);  // the event stayed signalled
    ASSERT_TRUE(paused_calls.WaitFor(1));
}

TEST(ThreadManagerTest, ReleaseFromAnotherThreadReturnsAfterTheRunningCallback) {
    // The manager wakes itself through the first descriptor of every wait; the callback watches
    // it to learn that Release has been called.
    std::atomic<int> wake_fd{-1};
    // The poll seam records the wake descriptor, the first entry of every wait, then polls
    // normally.
    TThreadManager manager("TalkServer", [&](pollfd* fds, nfds_t count, int timeout_ms) {
        wake_fd = fds[0].fd;
        return ::poll(fds, count, timeout_ms);
    });
    std::promise<void> entered;
    std::atomic<bool> release_seen_in_callback{false};
    std::atomic<bool> finished{false};
    TThreadClient& client = manager.NewThreadClient([&](TThreadClient&) {
        uint64_t stale;
        // Drains earlier wake-ups so that the poll below sees only the one Release makes, then
        // blocks up to the margin for it.
        [[maybe_unused]] ssize_t n = read(wake_fd, &stale, sizeof stale);  // earlier wake-ups
        entered.set_value();
        pollfd release_wake{wake_fd, POLLIN, 0};
        release_seen_in_callback = ::poll(&release_wake, 1, static_cast<int>(kMargin / std::chrono::milliseconds(1))) == 1;
        finished = true;
    });
    client.Signal();
    ASSERT_EQ(entered.get_future().wait_for(kMargin), std::future_status::ready);
    std::atomic<bool> finished_when_released{false};
    // finished is read right after Release returns, so true means Release waited for the running
    // callback to end.
    std::thread releaser([&] {
        client.Release();
        finished_when_released = finished.load();
    });
    releaser.join();
    EXPECT_TRUE(release_seen_in_callback) << "Release was not called while the callback ran";
    EXPECT_TRUE(finished_when_released);
    EXPECT_EQ(manager.ClientCount(), 0u);
}

// Releasing from inside its own callback must neither deadlock nor lead to another call; the other
// client's call shows the manager's thread still runs, and the counts show one client left and one
// call made.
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

// Stands in for poll(2) on the manager's thread. Once told to fail, the next wait forgets earlier
// wake-ups, says that it waits, waits for the manager's next wake-up alone (NewThreadClient and
// Release make one) and answers the error.
class InjectedWaitFailure {
public:
    // The lambda captures this, so the object must outlive the manager; in each test it is
    // declared first and destroyed last.
    TThreadManager::PollSeam Seam() {
        return [this](pollfd* fds, nfds_t count, int timeout_ms) { return Wait(fds, count, timeout_ms); };
    }
    void FailNextWait(int error_number) {
        error_number_ = error_number;
        armed_ = true;
    }
    bool WaitsForWakeUp() { return waiting_.get_future().wait_for(kMargin) == std::future_status::ready; }
    int Failures() const { return failures_; }

private:
    int Wait(pollfd* fds, nfds_t count, int timeout_ms) {
        // exchange disarms as it reads, so each FailNextWait fails exactly one wait.
        if (!armed_.exchange(false)) return ::poll(fds, count, timeout_ms);
        uint64_t stale;
        // Reads up to 8 bytes from the wake descriptor so that wake-ups from before the failure do
        // not end the blocking poll below.
        [[maybe_unused]] ssize_t n = read(fds[0].fd, &stale, sizeof stale);
        // waiting_ is a promise, so each object can inject one failure; a second set_value would
        // throw.
        waiting_.set_value();
        ::poll(fds, 1, -1);
        ++failures_;
        errno = error_number_;
        return -1;
    }

    std::atomic<bool> armed_{false};
    std::atomic<int> error_number_{0};
    std::atomic<int> failures_{0};
    std::promise<void> waiting_;
};

// Trace: first.Signal ends the real poll in progress; the next wait is the injected one, which
// blocks until NewThreadClient wakes it and then returns EINTR; the manager waits again and serves
// both signals, with exactly one failed wait.
TEST(ThreadManagerTest, AnInterruptedWaitIsRepeated) {
    InjectedWaitFailure wait;
    CallCounter first_calls, second_calls;
    TThreadManager manager("TalkServer", wait.Seam());
    TThreadClient& first = manager.NewThreadClient([&](TThreadClient&) { first_calls.Hit(); });
    wait.FailNextWait(EINTR);
    first.Signal();  // ends the wait in progress; its event may stay for after the failure
    ASSERT_TRUE(wait.WaitsForWakeUp());
    TThreadClient& second = manager.NewThreadClient([&](TThreadClient&) { second_calls.Hit(); });
    second.Signal();
    ASSERT_TRUE(first_calls.WaitFor(1));
    ASSERT_TRUE(second_calls.WaitFor(1));
    EXPECT_EQ(wait.Failures(), 1);
    second.Release();
    EXPECT_EQ(manager.ClientCount(), 1u);
}

// ENOMEM ends the manager: the Release that woke the failing wait gets the failure as an
// exception, later NewThreadClient and Release throw the same text, and the sink gets one report.
TEST(ThreadManagerTest, AFailedWaitFailsTheWaitingReleaseAndRefusesNewClients) {
    // Written on the manager's thread, read once it has been joined.
    std::vector<std::string> reports;
    platform::SetDiagnosticSink([](std::string_view text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }, &reports);
    // The expected text carries the error's description and the manager's name.
    const std::string failure = "TThreadManager: WaitForMultipleObjects failed: Cannot allocate memory (TalkServer)";
    {
        InjectedWaitFailure wait;
        TThreadManager manager("TalkServer", wait.Seam());
        TThreadClient& kept = manager.NewThreadClient({});
        TThreadClient& released = manager.NewThreadClient({});
        wait.FailNextWait(ENOMEM);
        kept.Signal();
        ASSERT_TRUE(wait.WaitsForWakeUp());
        // This Release is what ends the failing wait, so it is waiting when the wait fails.
        EXPECT_EQ(tarvik::testing::MessageOf([&] { released.Release(); }), failure);
        EXPECT_EQ(tarvik::testing::MessageOf([&] { manager.NewThreadClient({}); }), failure);
        EXPECT_EQ(tarvik::testing::MessageOf([&] { kept.Release(); }), failure);
        EXPECT_EQ(wait.Failures(), 1);
    }
    // The reports vector is read only after the scope has ended, once the manager's thread that
    // wrote it has been joined.
    platform::SetDiagnosticSink(nullptr, nullptr);
    EXPECT_EQ(reports, std::vector<std::string>{failure});
}

}  // namespace
}  // namespace tarvik::runtime::testing
