// Scheduler order, the Busy guard, failing steps, scheduler threads and the headless main loop.
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/app_context.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "platform/headless_ui.h"
#include "runtime/main_loop.h"
#include "runtime/task_control.h"
#include "runtime_fixture.h"

namespace tarvik::runtime::testing {
namespace {

using SchedulerTest = RuntimeTest;
constexpr auto kMargin = std::chrono::seconds(20);

TEST_F(SchedulerTest, HigherPriorityFirstEqualPrioritiesTakeTurns) {
    std::string order;
    struct Named {
        char name;
        int priority;
    };
    const Named named[] = {{'c', 4}, {'a', 2}, {'b', 2}, {'z', 0}};
    std::vector<std::unique_ptr<TMxTask>> tasks;
    for (const Named& n : named) {
        auto t = std::make_unique<TMxTask>(scheduler_);
        t->SetPriority(n.priority);
        t->OnExecute = [&order, c = n.name](TMxTask& self) {
            order += c;
            if (c == 'z') self.Terminate();  // z runs once, then a and b alternate
        };
        t->Start();
        tasks.push_back(std::move(t));
    }
    Steps(6);
    EXPECT_EQ(order, "zababa");
    // A task that becomes ready joins the tail of its ring.
    tasks[3]->SetPriority(2);
    tasks[3]->Start();
    Steps(3);
    EXPECT_EQ(order, "zababa" "baz");
    for (auto& t : tasks) t->Stop();
    order.clear();
    tasks[0]->Start();
    Steps(1);
    EXPECT_EQ(order, "c");
}

TEST_F(SchedulerTest, NestedStepDoesNothingAndFailingStepStopsOnlyItsTask) {
    TMxTask failing(scheduler_), nested(scheduler_), low(scheduler_);
    failing.SetPriority(0);
    nested.SetPriority(1);
    low.SetPriority(3);
    int low_runs = 0, nested_runs = 0;
    bool busy_inside = false;
    failing.OnExecute = [](TMxTask&) { throw Exception("TDevice.Open: port not found"); };
    nested.OnExecute = [&](TMxTask& self) {
        ++nested_runs;
        busy_inside = scheduler_.Busy();
        scheduler_.Step();  // would run `low` if it were not guarded
        self.Terminate();
    };
    low.OnExecute = [&](TMxTask&) { ++low_runs; };
    for (TMxTask* t : {&failing, &nested, &low}) t->Start();
    Steps(1);
    EXPECT_EQ(failing.State(), TTaskState::Terminated);
    EXPECT_EQ(failures_, (std::vector<std::string>{"TDevice.Open: port not found"}));
    EXPECT_FALSE(scheduler_.Busy());
    Steps(1);
    EXPECT_TRUE(busy_inside);
    EXPECT_EQ(nested_runs, 1);
    EXPECT_EQ(low_runs, 0);
    Steps(2);
    EXPECT_EQ(low_runs, 2);
}

// Where a failing step goes when nobody installed a reporter: the user sees it whatever the
// debug log does with its line.
class DefaultStepFailureTest : public RuntimeTest {
protected:
    DefaultStepFailureTest() {
        SetStepFailureReporter(nullptr, nullptr);
        platform::SetDiagnosticSink(&Lines::Add, &logged_);
        platform::SetUserErrorNotice(&Lines::Add, &shown_);
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
    }
    ~DefaultStepFailureTest() override {
        ui_entry_.reset();
        platform::SetUserErrorNotice(nullptr, nullptr);
        platform::SetDiagnosticSink(nullptr, nullptr);
    }
    // Filled on any thread; a test waits for a count.
    struct Lines {
        std::mutex lock;
        std::condition_variable added;
        std::vector<std::string> lines;
        static void Add(std::string_view text, void* user) {
            auto* self = static_cast<Lines*>(user);
            std::lock_guard guard(self->lock);
            self->lines.emplace_back(text);
            self->added.notify_all();
        }
        std::vector<std::string> WaitFor(size_t count) {
            std::unique_lock guard(lock);
            added.wait_for(guard, kMargin, [&] { return lines.size() >= count; });
            return lines;
        }
    };
    Lines logged_, shown_;
    platform::THeadlessUI ui_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> ui_entry_;
};

TEST_F(DefaultStepFailureTest, MainSchedulerStepShowsAnErrorBoxAndStopsItsTask) {
    TMxTask failing(scheduler_);
    failing.OnExecute = [](TMxTask&) { throw Exception("TLoginTask: password rejected"); };
    failing.Start();
    Steps(1);
    EXPECT_EQ(failing.State(), TTaskState::Terminated);
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxCalls()[0].kind, platform::TMsgDlgKind::Error);
    EXPECT_EQ(ui_.MessageBoxCalls()[0].text, "TLoginTask: password rejected");
    EXPECT_EQ(logged_.WaitFor(1), std::vector<std::string>{"TLoginTask: password rejected"});
    // The headless box hands it on to the user notice: standard error in a headless run.
    EXPECT_EQ(shown_.WaitFor(1), std::vector<std::string>{"TLoginTask: password rejected"});
}

TEST_F(DefaultStepFailureTest, SchedulerThreadStepReachesTheUserWithoutTheInterface) {
    TMxScheduler talk("TalkScheduler");
    TMxTask failing(talk);
    failing.OnExecute = [](TMxTask&) { throw Exception("TServerActor: no port"); };
    failing.Start();
    EXPECT_EQ(shown_.WaitFor(1), std::vector<std::string>{"TServerActor: no port"});
    EXPECT_EQ(logged_.WaitFor(1), std::vector<std::string>{"TServerActor: no port"});
    talk.Shutdown();
    EXPECT_EQ(failing.State(), TTaskState::Terminated);
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());  // another thread never touches the interface
}

TEST_F(SchedulerTest, SchedulerThreadIsNamedAndWokenByAnotherThread) {
    TMxScheduler talk("TalkScheduler");
    EXPECT_TRUE(talk.HasThread());
    TMxSignal go;
    TMxTask t(talk);
    std::promise<std::string> ran;
    int steps = 0;  // the scheduler thread only
    t.OnExecute = [&](TMxTask& self) {
        if (steps++ == 0) {
            self.WaitFor(go, kNoTimeout);
            return;
        }
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        self.Terminate();
        ran.set_value(name);
    };
    t.Start();
    // The first step suspends the task; the thread then blocks until the signal resumes it.
    while (go.Count() == 0) std::this_thread::yield();
    go.SetState(true);
    auto result = ran.get_future();
    ASSERT_EQ(result.wait_for(kMargin), std::future_status::ready);
    EXPECT_EQ(result.get(), "TalkScheduler");
    talk.Shutdown();
}

TEST_F(SchedulerTest, NoWakeUpIsLostBetweenAThreadAndItsScheduler) {
    // Each round the task resets the signal, says so and waits; this thread sets the signal the
    // moment it hears, racing the task into its wait, and the next step must come. The thread
    // waits for the task's word instead of spinning, so a loaded machine slows it, never stalls it.
    TMxScheduler talk("TalkScheduler");
    TMxSignal signal;
    TMxTask t(talk);
    std::mutex lock;
    std::condition_variable stepped;
    int rounds = 0;
    t.OnExecute = [&](TMxTask& self) {
        signal.SetState(false);
        {
            std::lock_guard guard(lock);
            ++rounds;
        }
        stepped.notify_one();
        self.WaitFor(signal, kNoTimeout);
    };
    t.Start();
    for (int i = 1; i <= 2000; ++i) {
        std::unique_lock guard(lock);
        if (!stepped.wait_for(guard, kMargin, [&] { return rounds >= i; })) {
            guard.unlock();
            talk.Shutdown();
            FAIL() << "lost wake-up in round " << i - 1;
        }
        guard.unlock();
        signal.SetState(true);
    }
    talk.Shutdown();
}

TEST_F(SchedulerTest, MainLoopStepsWhileReadyAndSleepsUntilWoken) {
    std::optional<platform::TContextEntry> main_scheduler_entry_;
    main_scheduler_entry_.emplace(platform::Provide<runtime::TMxScheduler>(scheduler_));
    HeadlessMainLoop loop(scheduler_);
    TMxSignal signal;
    TMxTask waiter, counter;
    int waiter_steps = 0, counter_steps = 0;
    waiter.OnExecute = [&](TMxTask& self) {
        if (waiter_steps++ == 0) {
            self.WaitFor(signal, kNoTimeout);
            return;
        }
        loop.Quit();
        self.Terminate();
    };
    counter.OnExecute = [&](TMxTask& self) {
        if (++counter_steps == 3) self.Terminate();
    };
    waiter.Start();
    counter.Start();
    // The loop runs both until only the waiter is left, then blocks; this thread's signal
    // readies the waiter, whose insert wakes the loop.
    std::thread other([&] {
        while (signal.Count() == 0) std::this_thread::yield();
        signal.SetState(true);
    });
    loop.Run();
    other.join();
    EXPECT_EQ(counter_steps, 3);
    EXPECT_EQ(waiter_steps, 2);

    // Actions posted from other threads run on the loop's thread, in order; a failing one is
    // reported and the loop goes on.
    std::vector<int> ran;
    std::vector<std::string> reports;
    platform::SetDiagnosticSink([](std::string_view text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }, &reports);
    const std::thread::id loop_thread = std::this_thread::get_id();
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.Post([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), loop_thread);
                ran.push_back(i);
            });
        loop.Post([] { throw Exception("posted action failed"); });
        loop.Post([&] { loop.Quit(); });
    });
    loop.Run();
    poster.join();
    platform::SetDiagnosticSink(nullptr, nullptr);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
    EXPECT_EQ(reports, std::vector<std::string>{"posted action failed"});

    // PostWakeup and Quit from another thread end a loop that has nothing to do.
    std::thread quitter([&] {
        loop.PostWakeup();
        loop.Quit();
    });
    loop.Run();
    quitter.join();
    main_scheduler_entry_.reset();
}

}  // namespace
}  // namespace tarvik::runtime::testing
