// Bounded stress on real threads and the system clock: producers post messages while tasks are
// resumed from other threads and their time-outs fire; nothing may be lost, doubled or reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/diagnostics.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/task_control.h"

namespace tarvik::runtime::testing {
namespace {

// Three producers of 3000 messages each, so the consumer finishes when total reaches kProducers *
// kPerProducer, which is 9000.
constexpr int kProducers = 3;
constexpr int kPerProducer = 3000;

// Collects every text given to the diagnostic sink or the step-failure reporter; the test ends by
// expecting none, and the mutex keeps callers on different threads from racing on the vector.
struct Reports {
    std::mutex lock;
    std::vector<std::string> lines;
    // Static so that it fits the function-plus-user-pointer form both setters take; user is the
    // Reports object passed at registration.
    static void Add(std::string_view text, void* user) {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard guard(self->lock);
        self->lines.emplace_back(text);
    }
};

TEST(RuntimeStressTest, MessagesAndResumesAgainstFiringTimeOuts) {
    Reports reports;
    // Both sinks are installed before the runtime is built and removed only after its scope
    // closes, so reports made during construction or shutdown are caught too.
    platform::SetDiagnosticSink(&Reports::Add, &reports);
    SetStepFailureReporter(&Reports::Add, &reports);
    {
        TMxRuntime runtime;
        TMxScheduler talk("TalkScheduler");
        TMxQueue inbox;
        // The address is read once here and captured by every producer thread as the destination
        // of its messages.
        const uint16_t inbox_address = inbox.LogOn().Address();
        TMxSignal ping;

        // Consumer: drains the queue, then waits with a 1 ms time-out that races the next post.
        std::vector<std::vector<int>> received(kProducers);  // scheduler thread only until done
        std::promise<void> all_received;
        int total = 0;
        int timeouts = 0;
        TMxTask consumer(talk);
        consumer.OnExecute = [&](TMxTask& self) {
            // A wake by time-out is only counted for the recorded property; the drain below runs
            // the same way after either kind of wake.
            if (self.WaitResult() == TWaitResult::TimedOut) ++timeouts;
            // Each text is "producer:index", so "2:17" appends 17 to received[2]; appending in
            // arrival order lets the checks below see loss, doubling or reordering per producer,
            // and each message goes back to the pool after reading.
            while (TMxMessage* m = inbox.GetMessage()) {
                std::string text = m->GetText();
                size_t colon = text.find(':');
                received[std::stoi(text.substr(0, colon))].push_back(std::stoi(text.substr(colon + 1)));
                MxReleaseMessage(m);
                // On the last message the task returns at once after Terminate, so no further wait
                // is set up and the promise is set only this once.
                if (++total == kProducers * kPerProducer) {
                    all_received.set_value();
                    self.Terminate();
                    return;
                }
            }
            // The 1 ms time-out makes the task wake even when no post has arrived, so both the
            // queue and its time-out keep racing to resume it.
            self.WaitFor(inbox, 1);
        };
        // Resumed by a signal that another thread toggles, against its own 1 ms time-outs.
        constexpr int kPingRounds = 2000;
        std::atomic<int> pinger_rounds{0};
        std::promise<void> pinged_enough;
        std::atomic<bool> bad_result{false};
        TMxTask pinged(talk);
        pinged.OnExecute = [&](TMxTask& self) {
            TWaitResult r = self.WaitResult();
            // Only Satisfied, from the signal, or TimedOut is an accepted reason; any other result
            // flags the run.
            if (r != TWaitResult::Satisfied && r != TWaitResult::TimedOut) bad_result = true;
            // fetch_add returns the old count, so adding 1 gives this round's number; round 2000
            // sets the promise and ends the task.
            if (pinger_rounds.fetch_add(1) + 1 == kPingRounds) {
                pinged_enough.set_value();
                self.Terminate();
                return;
            }
            self.WaitFor(ping, 1);
        };
        consumer.Start();
        pinged.Start();

        std::atomic<bool> stop_pinging{false};
        // Setting then resetting the signal passes only the tasks waiting at that moment; a task
        // that misses the window wakes by its time-out instead.
        std::thread pinger([&] {
            while (!stop_pinging.load()) {
                ping.SetState(true);
                ping.SetState(false);
                std::this_thread::yield();
            }
        });
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&, p] {
                // Each producer sends through its own logged-on queue from its own thread, so
                // three senders post into inbox concurrently.
                TMxQueue own;
                own.LogOn();
                for (int i = 0; i < kPerProducer; ++i) {
                    TMxMessage* m = MxNewMessage();
                    m->SetText(std::to_string(p) + ":" + std::to_string(i));
                    m->SetDestination(inbox_address, 0, 1);
                    own.SendMessage(m);
                }
            });
        }
        // Producers are joined first, but the consumer may still be draining, so completion is
        // awaited on the futures.
        for (auto& t : producers) t.join();
        auto done = all_received.get_future();
        auto pinged_done = pinged_enough.get_future();
        // One deadline for both waits bounds the whole wait at about 60 s rather than 60 s each.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const bool complete = done.wait_until(deadline) == std::future_status::ready;
        const bool pinged_complete = pinged_done.wait_until(deadline) == std::future_status::ready;
        // The pinger is stopped and joined and the scheduler shut down before any ASSERT can
        // return early, so no joinable std::thread is destroyed, which would call std::terminate.
        stop_pinging = true;
        pinger.join();
        talk.Shutdown();

        // total and received are read only after Shutdown, once the scheduler thread has stopped
        // touching them.
        ASSERT_TRUE(complete) << "received " << total << " of " << kProducers * kPerProducer;
        for (int p = 0; p < kProducers; ++p) {
            ASSERT_EQ(received[p].size(), static_cast<size_t>(kPerProducer)) << "producer " << p;
            for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(received[p][i], i) << "producer " << p;
        }
        EXPECT_FALSE(bad_result);
        EXPECT_TRUE(pinged_complete) << pinger_rounds.load() << " rounds";
        // Equal counts mean every message the pool created was handed back exactly through
        // MxReleaseMessage.
        EXPECT_EQ(MxMessagePool().FreeCount(), MxMessagePool().Created());
        // The time-out count depends on timing, so it is only recorded, never checked.
        RecordProperty("timeouts", timeouts);
    }
    // Run after the inner scope, so reports made while the runtime objects are destroyed are still
    // collected.
    SetStepFailureReporter(nullptr, nullptr);
    platform::SetDiagnosticSink(nullptr, nullptr);
    // No sink is registered any more, so lines is read without the lock; the streamed front() is
    // evaluated only when the expectation fails, that is when lines is not empty.
    EXPECT_TRUE(reports.lines.empty()) << reports.lines.front();
}

}  // namespace
}  // namespace tarvik::runtime::testing
