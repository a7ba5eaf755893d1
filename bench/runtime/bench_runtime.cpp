// Runtime benchmark: messages through a queue between two threads, and task switches on one
// scheduler, each against a plain std::mutex + std::condition_variable hand-off in the same run.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "support/bench_args.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/task_control.h"

namespace rt = tarvik::runtime;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One producer thread sends `n` short text messages to a queue; a task on a scheduler thread
// drains it and waits for more.
double OursMessages(int n) {
    rt::TMxScheduler talk("TalkScheduler");
    rt::TMxQueue inbox, outbox;
    // The inbox's address becomes each message's destination; the outbox must also be logged on
    // before it can send.
    const uint16_t to = inbox.LogOn().Address();
    outbox.LogOn();
    int received = 0;
    std::promise<void> done;
    rt::TMxTask consumer(talk);
    // Each run drains every message waiting, releasing each, then sleeps on the inbox until more
    // arrive.
    consumer.OnExecute = [&](rt::TMxTask& self) {
        while (rt::TMxMessage* m = inbox.GetMessage()) {
            rt::MxReleaseMessage(m);
            // On the n-th message it fulfils the promise and terminates, so the main thread's wait
            // ends.
            if (++received == n) {
                done.set_value();
                self.Terminate();
                return;
            }
        }
        self.WaitFor(inbox, rt::kNoTimeout);
    };
    consumer.Start();
    // Timing starts after the consumer task is started and covers all sends plus the draining of
    // the last message.
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        rt::TMxMessage* m = rt::MxNewMessage();
        m->SetText("ReadParameter\t4711");
        m->SetDestination(to, 0, 1);
        outbox.SendMessage(m);
    }
    done.get_future().wait();
    double s = Seconds(Clock::now() - start);
    // Shutdown comes after the time is taken, so it is not measured.
    talk.Shutdown();
    return s;
}

double PlainMessages(int n) {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::string> queue;
    // The consumer swaps out the whole queue under the lock and counts and clears it outside the
    // lock, taking many messages per wake-up.
    std::thread consumer([&] {
        int received = 0;
        std::deque<std::string> taken;
        while (received < n) {
            {
                std::unique_lock guard(lock);
                ready.wait(guard, [&] { return !queue.empty(); });
                taken.swap(queue);
            }
            received += static_cast<int>(taken.size());
            taken.clear();
        }
    });
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        std::string m("ReadParameter\t4711");
        bool was_empty;
        {
            std::lock_guard guard(lock);
            was_empty = queue.empty();
            queue.push_back(std::move(m));
        }
        // Notifies only when the queue goes from empty to non-empty; the consumer waits with a
        // predicate, so a message pushed while it is busy is still seen.
        if (was_empty) ready.notify_one();
    }
    // The time includes the consumer's join, so it ends after the last message is counted.
    consumer.join();
    return Seconds(Clock::now() - start);
}

// Two tasks on one scheduler thread hand the turn to each other through signals: n switches.
double OursSwitches(int n) {
    rt::TMxScheduler talk("TalkScheduler");
    rt::TMxSignal turn_a, turn_b;
    int switches = 0;
    std::promise<void> done;
    rt::TMxTask a(talk), b(talk);
    // Each run counts one switch. The run that reaches n fulfils the promise; any run after it
    // sees switches > n and returns without setting the promise again.
    auto body = [&](rt::TMxSignal& mine, rt::TMxSignal& other) {
        return [&](rt::TMxTask& self) {
            if (++switches >= n) {
                if (switches == n) done.set_value();
                return;
            }
            // Clears its own signal, sets the other's, then waits on its own, so the other task
            // runs next.
            mine.SetState(false);
            other.SetState(true);
            self.WaitFor(mine, rt::kNoTimeout);
        };
    };
    a.OnExecute = body(turn_a, turn_b);
    b.OnExecute = body(turn_b, turn_a);
    auto start = Clock::now();
    b.Start();
    // b waits for its signal before a is started, so a takes the first turn.
    b.WaitFor(turn_b, rt::kNoTimeout);  // b starts by waiting for its turn
    a.Start();
    done.get_future().wait();
    double s = Seconds(Clock::now() - start);
    talk.Shutdown();
    return s;
}

// The same hand-off between two threads with a mutex and a condition variable.
double PlainSwitches(int n) {
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0, switches = 0;
    // turn starts at 0, so thread 0 goes first. notify_all wakes the waiting thread, and the
    // switches >= n test in the predicate lets both threads leave once the count is reached.
    auto body = [&](int me) {
        std::unique_lock guard(lock);
        while (switches < n) {
            changed.wait(guard, [&] { return turn == me || switches >= n; });
            if (switches >= n) break;
            ++switches;
            turn = 1 - me;
            changed.notify_all();
        }
    };
    auto start = Clock::now();
    std::thread t0(body, 0), t1(body, 1);
    t0.join();
    t1.join();
    return Seconds(Clock::now() - start);
}

// Keeps the fastest of reps runs; each run builds and tears down its own scheduler or threads.
template <typename F>
double Best(int reps, F f) {
    double best = 1e300;
    for (int i = 0; i < reps; ++i) best = std::min(best, f());
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const tarvik::bench::BenchArgs args(argc, argv);
    const int messages = static_cast<int>(args.Size(0, 1000000, 2000));
    const int switches = static_cast<int>(args.Size(1, 200000, 2000));
    const int reps = args.Smoke() ? 1 : 5;
    // The runtime object lives across all four measurements.
    rt::TMxRuntime runtime;
    double ours_m = Best(reps, [&] { return OursMessages(messages); });
    double plain_m = Best(reps, [&] { return PlainMessages(messages); });
    double ours_s = Best(reps, [&] { return OursSwitches(switches); });
    double plain_s = Best(reps, [&] { return PlainSwitches(switches); });
    double ratio_m = ours_m / plain_m;
    double ratio_s = ours_s / plain_s;
    std::printf("queue hop: %d messages, ours %.0f/s, plain hand-off %.0f/s, ratio %.2f\n", messages,
                messages / ours_m, messages / plain_m, ratio_m);
    std::printf("task switch: %d switches, ours %.0f/s, plain hand-off %.0f/s, ratio %.2f\n", switches,
                switches / ours_s, switches / plain_s, ratio_s);
    // Both ratios must be within 1.5, so the worse one decides the status.
    double ratio = std::max(ratio_m, ratio_s);
    std::printf("runtime: %.2f (goal <= 1.5)\n", ratio);
    return args.Status(ratio <= 1.5);
}
