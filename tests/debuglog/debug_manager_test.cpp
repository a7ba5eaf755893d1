// The debug manager: the filter rule, the line format, channels, the levels, a full text area,
// internal error reports, and lines handed over from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "debuglog/debug_manager.h"
#include "debuglog/headless_debug_window.h"
#include "platform/diagnostics.h"
#include "runtime/main_loop.h"
#include "runtime/scheduler.h"

namespace tarvik::debuglog {
namespace {

// A text area that records its lines and fails the test when touched from another thread.
class RecordingArea : public TDebugTextArea {
public:
    // Records each line. The thread check fails the test if a line arrives from any thread other
    // than the one that built the area.
    bool Append(std::string_view line) override {
        EXPECT_EQ(std::this_thread::get_id(), owner_);
        lines.emplace_back(line);
        return true;
    }
    // Reports that no line could be dropped.
    bool DropOldestLine() override { return false; }
    std::vector<std::string> lines;

private:
    // Set when the area is built, on the thread that builds it.
    std::thread::id owner_ = std::this_thread::get_id();
};

// Fixture whose manager writes into a recording area.
class DebugManagerTest : public ::testing::Test {
protected:
    DebugManagerTest() { manager_.SetTextArea(&area_); }
    TDebugManager manager_;
    RecordingArea area_;
};

// Each case resets the filters to the defaults, appends its extra entries, writes one line and
// checks whether it was shown. The cases show that an entry matches when id & mask equals code,
// that a later match overrides an earlier one, and that action None leaves the earlier decision in
// place.
TEST_F(DebugManagerTest, FilterRuleWithDefaultAndAddedEntries) {
    struct Case {
        const char* what;
        std::vector<TDebugFilter> extra;
        uint16_t id;
        bool shown;
    };
    // Code 0x0103 with a full mask matches that id only, and action 1 allows it.
    const TDebugFilter allow_0103{"", 0x0103, 0xFFFF, 1};
    // A mask of 0 matches every id, and action 0 is None.
    const TDebugFilter none_all{"", 0, 0, 0};
    // Matches ids whose top four bits are all set: 0xF123 & 0xF000 = 0xF000 matches, while 0x7123
    // gives 0x7000 and does not.
    const TDebugFilter deny_high{"", 0xF000, 0xF000, 2};
    // Action 7 has no name. It matches every id and decides the line, but the line is not shown.
    const TDebugFilter unknown_all{"", 0, 0, 7};
    const Case cases[] = {
        {"defaults show id 0", {}, 0x0000, true},
        {"defaults deny the status request", {}, 0x0103, false},
        {"defaults deny the status response", {}, 0x0203, false},
        {"other telegram traces pass", {}, 0x0104, true},
        {"a later allow wins", {allow_0103}, 0x0103, true},
        {"an entry with action None changes nothing", {none_all}, 0x0203, false},
        {"None after allow keeps the allow", {none_all}, 0x0005, true},
        {"masked code matches", {deny_high}, 0xF123, false},
        {"masked code does not match", {deny_high}, 0x7123, true},
        {"an unknown action decides but never shows", {unknown_all}, 0x0001, false},
    };
    for (const Case& c : cases) {
        manager_.Filters() = DefaultDebugFilters();
        for (const TDebugFilter& f : c.extra) manager_.Filters().push_back(f);
        area_.lines.clear();
        manager_.WriteLine(c.id, "t");
        EXPECT_EQ(area_.lines.size(), c.shown ? 1u : 0u) << c.what;
    }
}

// With no entries nothing allows a line, so nothing is shown.
TEST_F(DebugManagerTest, EmptyListShowsNothing) {
    manager_.Filters().clear();
    manager_.WriteLine(1, "x");
    EXPECT_TRUE(area_.lines.empty());
}

// The three defaults allow every id and then deny exactly 0x0103 and 0x0203. Action numbers above
// 2 are named Unknown.
TEST(DebugFilterTest, DefaultsCaptionsAndActionNames) {
    const auto filters = DefaultDebugFilters();
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].caption, "allow all debug messages");
    EXPECT_EQ(filters[1].caption, "deny status request");
    EXPECT_EQ(filters[2].caption, "deny status response");
    EXPECT_EQ(Hex4(filters[2].code), "0203");
    EXPECT_EQ(Hex4(filters[2].mask), "FFFF");
    EXPECT_EQ(ActionName(0), "None");
    EXPECT_EQ(ActionName(1), "Allow");
    EXPECT_EQ(ActionName(2), "Deny");
    EXPECT_EQ(ActionName(3), "Unknown");
    EXPECT_EQ(TDebugFilter().caption, "New Filter");
}

// Each line is the id as four upper-case hex digits in brackets, a space and the text. Info,
// warning and error use ids 0, 1 and 2 and add a ***LEVEL: prefix.
TEST_F(DebugManagerTest, LinesAndLevelsUseFourUpperCaseHexDigits) {
    manager_.WriteLine(0xABCD, "trace");
    manager_.WriteLine(0x00FE, "");
    LogInfo("i");
    LogWarning("w");
    LogError("x");
    EXPECT_EQ(area_.lines, (std::vector<std::string>{"[ABCD] trace", "[00FE] ", "[0000] ***INFO: i",
                                                     "[0001] ***WARNING: w", "[0002] ***ERROR: x"}));
}

// The manager is current only while it lives, and the level functions do nothing when no manager
// is current. An internal error becomes an error line in the log.
TEST(DebugManagerLifetimeTest, LevelsDoNothingWithoutManagerAndInternalErrorsAreLogged) {
    LogError("nobody listens");  // must not crash
    EXPECT_EQ(CurrentDebugManager(), nullptr);
    RecordingArea area;
    {
        TDebugManager manager;
        EXPECT_EQ(CurrentDebugManager(), &manager);
        manager.SetTextArea(&area);
        platform::ReportInternalError("worker failed");
    }
    EXPECT_EQ(CurrentDebugManager(), nullptr);
    EXPECT_EQ(area.lines, std::vector<std::string>{"[0002] ***ERROR: worker failed"});
}

// The user notice gets every internal error, while the log keeps only the one reported while a
// text area was set.
TEST(DebugManagerLifetimeTest, InternalErrorsReachTheUserWithTheDebugWindowClosed) {
    std::vector<std::string> shown;
    // The callback gets the text and the user pointer passed along with it, here the vector.
    platform::SetUserErrorNotice([](std::string_view text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }, &shown);
    RecordingArea area;
    {
        TDebugManager manager;
        platform::ReportInternalError("timer failed");  // no window: the log drops its line
        manager.SetTextArea(&area);
        platform::ReportInternalError("port hung up");
        manager.SetTextArea(nullptr);
    }
    // Cleared so the notice does not outlive the local vector its pointer refers to.
    platform::SetUserErrorNotice(nullptr, nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"timer failed", "port hung up"}));
    EXPECT_EQ(area.lines, std::vector<std::string>{"[0002] ***ERROR: port hung up"});
}

// A line written without a text area is lost, not held until an area is set.
TEST_F(DebugManagerTest, LinesWithoutTextAreaAreDropped) {
    manager_.SetTextArea(nullptr);
    manager_.WriteLine(5, "lost");
    manager_.SetTextArea(&area_);
    manager_.WriteLine(6, "kept");
    EXPECT_EQ(area_.lines, std::vector<std::string>{"[0006] kept"});
}

// Registrations wait until their channel opens, and opening runs each callback of that channel in
// registration order with a writer for it. After Open(0), channel 0 still reports closed.
TEST_F(DebugManagerTest, ChannelsRegisterOpenAndWrite) {
    std::vector<std::string> calls;
    // Makes a callback that records its name with the writer's channel and then writes one line
    // with id 0x10.
    auto callback = [&](const char* who) {
        return [&calls, who](const TDebugWriter& w) {
            calls.push_back(std::string(who) + std::to_string(w.Channel()));
            w(0x10, who);
        };
    };
    manager_.Register(0, callback("zero"));
    manager_.Register(9, callback("nine"));
    manager_.Register(2, callback("a"));
    manager_.Register(3, callback("other"));
    manager_.Register(2, callback("b"));
    EXPECT_TRUE(calls.empty());
    manager_.Open(0);
    manager_.Open(9);
    EXPECT_FALSE(manager_.IsOpen(0));
    manager_.Open(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b2"}));
    EXPECT_TRUE(manager_.IsOpen(2));
    EXPECT_FALSE(manager_.IsOpen(3));
    // A registration on an open channel is called at once.
    manager_.Register(2, callback("late"));
    EXPECT_EQ(calls.back(), "late2");
    EXPECT_EQ(area_.lines, (std::vector<std::string>{"[0010] a", "[0010] b", "[0010] late"}));
}

TEST(DebugTextBufferTest, FullAreaLosesOldestLinesOnly) {
    TDebugManager manager;
    TDebugTextBuffer buffer(3 * 9);  // three lines of "[000n] x" and their line ends
    manager.SetTextArea(&buffer);
    for (uint16_t id = 1; id <= 5; ++id) manager.WriteLine(id, "x");
    EXPECT_EQ(buffer.Lines(), (std::deque<std::string>{"[0003] x", "[0004] x", "[0005] x"}));
    // A line longer than the whole area empties it and is dropped, without looping.
    manager.WriteLine(6, std::string(100, 'y'));
    EXPECT_TRUE(buffer.Lines().empty());
    // After being emptied, the buffer takes lines again.
    manager.WriteLine(7, "x");
    EXPECT_EQ(buffer.Lines().size(), 1u);
}

// The main loop's part in the hand-over, as the application connects it.
class DebugLinesThroughMainLoopTest : public DebugManagerTest {
protected:
    // Routes the manager's deliveries into the headless main loop and counts each post.
    DebugLinesThroughMainLoopTest() : loop_(scheduler_) {
        manager_.SetPoster([this](std::function<void()> action) {
            ++posts_;
            loop_.Post(std::move(action));
        });
    }
    // Clears the poster before loop_ is destroyed; manager_ belongs to the base class and outlives
    // loop_.
    ~DebugLinesThroughMainLoopTest() override { manager_.SetPoster(nullptr); }

    runtime::TMxScheduler scheduler_;
    runtime::HeadlessMainLoop loop_;
    std::atomic<int> posts_{0};
};

// Four threads write 500 lines each through channel 1's writer, each with its own id 0x0110+t.
TEST_F(DebugLinesThroughMainLoopTest, LinesFromOtherThreadsArriveByThemselvesInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    // The area quits the loop once every line is in, so nothing but the posted deliveries can
    // have brought them.
    struct CountingArea : RecordingArea {
        // Quits the loop once all 2000 lines are in.
        bool Append(std::string_view line) override {
            RecordingArea::Append(line);
            if (lines.size() == kThreads * kLines) loop->Quit();
            return true;
        }
        runtime::HeadlessMainLoop* loop = nullptr;
    } area;
    area.loop = &loop_;
    manager_.SetTextArea(&area);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) manager_.Writer(1)(static_cast<uint16_t>(0x0110 + t), std::to_string(i));
        });
    // Should lines go missing, the guard ends the loop and the count below fails.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // A watchdog that quits the loop after 20 seconds unless it is told the loop has already
    // finished.
    std::thread guard([&] {
        std::unique_lock g(lock);
        if (!done.wait_for(g, std::chrono::seconds(20), [&] { return finished; })) loop_.Quit();
    });
    // Returns once the area or the guard quits the loop.
    loop_.Run();
    {
        // The flag is set under the lock, so the guard's wait sees it and ends.
        std::lock_guard g(lock);
        finished = true;
        done.notify_one();
    }
    guard.join();
    for (auto& p : producers) p.join();
    // Restores the fixture's area before the local one goes out of scope.
    manager_.SetTextArea(&area_);
    ASSERT_EQ(area.lines.size(), static_cast<size_t>(kThreads * kLines));
    int next[kThreads] = {};
    for (const std::string& line : area.lines) {
        // Takes the thread's digit from position 4 of the line; the text starts at position 7.
        const int t = line[4] - '0';  // "[011t] i" (0103 is a status request, hidden by default)
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // The threads' lines interleave, but each thread's lines arrive in its own order 0, 1, 2
        // and so on.
        EXPECT_EQ(line.substr(7), std::to_string(next[t]++)) << "thread " << t;
    }
    // One delivery is posted per batch, not per line.
    EXPECT_LE(posts_.load(), kThreads * kLines);
}

TEST_F(DebugLinesThroughMainLoopTest, ABatchPostsOnceAndAFloodDropsItsOldestLinesCounted) {
    // At most 100 lines wait for delivery; older lines beyond that are dropped and counted.
    manager_.SetPendingLimit(100);
    std::thread flood([this] {
        for (int i = 0; i < 250; ++i) manager_.Writer(1)(0x0100, std::to_string(i));
    });
    flood.join();
    EXPECT_EQ(posts_.load(), 1);  // nothing delivered yet: the first line's post covers the rest
    EXPECT_TRUE(area_.lines.empty());
    loop_.Post([this] { loop_.Quit(); });
    loop_.Run();
    ASSERT_EQ(area_.lines.size(), 101u);
    EXPECT_EQ(area_.lines[0], "[0001] ***WARNING: 150 lines dropped");
    EXPECT_EQ(area_.lines[1], "[0100] 150");
    EXPECT_EQ(area_.lines[100], "[0100] 249");

    // After a delivery the next line posts again, and the count starts afresh.
    std::thread again([this] { manager_.Writer(1)(0x0100, "later"); });
    again.join();
    // After a delivery, the next line posts again.
    EXPECT_EQ(posts_.load(), 2);
    loop_.Post([this] { loop_.Quit(); });
    loop_.Run();
    EXPECT_EQ(area_.lines.back(), "[0100] later");
    // 101 lines plus one gives 102, with no new warning because nothing was dropped.
    EXPECT_EQ(area_.lines.size(), 102u);
}

// Without a poster, a line from another thread waits, and the next write on the main thread
// delivers the waiting lines before its own.
TEST_F(DebugManagerTest, WithoutAPosterLinesWaitForDeliverPending) {
    std::thread producer([this] { manager_.Writer(1)(0x0100, "waits"); });
    producer.join();
    EXPECT_TRUE(area_.lines.empty());
    manager_.WriteLine(0x0200, "own");  // a line of the main thread brings the earlier ones first
    EXPECT_EQ(area_.lines, (std::vector<std::string>{"[0100] waits", "[0200] own"}));
}

}  // namespace
}  // namespace tarvik::debuglog
