// Events with several subscribers: all are told, each leaves by dropping its subscription, also
// from inside a notification, and either side may go first.
#include "runtime/observer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::runtime {
namespace {

TEST(Observer, EverySubscriberIsToldInOrderUntilItsSubscriptionGoes) {
    TObservable<const std::string&, int> event;
    std::vector<std::string> seen;
    TSubscription window = event.Subscribe([&](const std::string& text, int n) { seen.push_back("window " + text + std::to_string(n)); });
    std::optional<TSubscription> script = event.Subscribe([&](const std::string& text, int) { seen.push_back("script " + text); });
    event.Notify("a", 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"window a1", "script a"}));
    script.reset();
    event.Notify("b", 2);
    EXPECT_EQ(seen.back(), "window b2");
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(event.Count(), 1u);
}

TEST(Observer, ASubscriberLeavingDuringANotificationIsNotCalledAgain) {
    TObservable<int> event;
    std::vector<std::string> seen;
    TSubscription first, second, third;
    // The first leaves itself and takes the third with it; the second is still told.
    first = event.Subscribe([&](int) {
        seen.push_back("first");
        first.Reset();
        third.Reset();
    });
    // The second adds a late one, told from the next notification on.
    TSubscription late;
    second = event.Subscribe([&](int) {
        seen.push_back("second");
        if (!late.Active()) late = event.Subscribe([&](int) { seen.push_back("late"); });
    });
    third = event.Subscribe([&](int) { seen.push_back("third"); });
    event.Notify(0);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    event.Notify(0);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "second", "late"}));
    EXPECT_FALSE(first.Active());
    EXPECT_TRUE(late.Active());
}

TEST(Observer, EitherSideMayGoFirst) {
    TSubscription survivor;
    int calls = 0;
    {
        TObservable<> event;
        survivor = event.Subscribe([&] { ++calls; });
        EXPECT_TRUE(survivor.Follows(event.Owner()));
        event.Notify();
    }
    EXPECT_FALSE(survivor.Active());
    survivor.Reset();  // nothing left to leave
    EXPECT_EQ(calls, 1);

    // An event that goes inside its own notification still finishes that notification.
    auto event = std::make_unique<TObservable<>>();
    TSubscription killer = event->Subscribe([&] { event.reset(); });
    TSubscription after = event->Subscribe([&] { ++calls; });
    event->Notify();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(after.Active());
}

TEST(Observer, AMovedSubscriptionStillLeavesOnce) {
    TObservable<> event;
    int calls = 0;
    TSubscription a = event.Subscribe([&] { ++calls; });
    TSubscription b = std::move(a);
    EXPECT_FALSE(a.Active());
    event.Notify();
    b = event.Subscribe([&] { calls += 10; });  // the old one leaves
    event.Notify();
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(event.Count(), 1u);
}

}  // namespace
}  // namespace tarvik::runtime
