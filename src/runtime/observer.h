// TObservable: an event that any number of parties follow. Subscribe answers a TSubscription;
// dropping it (or Reset) unsubscribes, so a window and a script can follow the same event without
// knowing of each other. Notify calls the subscribers of the moment in the order they subscribed.
// A subscriber may unsubscribe itself or others during a notification (those not yet called are
// then skipped) and may subscribe new ones (called from the next notification on). Either side
// may go first: a subscription that outlives its event does nothing. Meant for one thread (the
// main loop's); nothing here locks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarvik::runtime {

namespace observer_detail {

// What an event and its subscriptions share; the event owns it, subscriptions watch it.
struct TSubscribers {
    struct TEntry {
        bool active = true;
        virtual ~TEntry() = default;
    };
    std::vector<std::shared_ptr<TEntry>> entries;

    void Remove(const TEntry* entry) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].get() != entry) continue;
            entries[i]->active = false;
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
};

}  // namespace observer_detail

// One party's hold on an event: unsubscribes when dropped. Empty when default-made.
class TSubscription {
public:
    TSubscription() = default;
    TSubscription(std::weak_ptr<observer_detail::TSubscribers> subscribers,
                  std::weak_ptr<observer_detail::TSubscribers::TEntry> entry)
        : subscribers_(std::move(subscribers)), entry_(std::move(entry)) {}
    ~TSubscription() { Reset(); }
    TSubscription(TSubscription&& other) noexcept = default;
    TSubscription& operator=(TSubscription&& other) noexcept {
        if (this != &other) {
            Reset();
            subscribers_ = std::move(other.subscribers_);
            entry_ = std::move(other.entry_);
        }
        return *this;
    }
    TSubscription(const TSubscription&) = delete;
    TSubscription& operator=(const TSubscription&) = delete;

    void Reset() {
        const auto subscribers = subscribers_.lock();
        const auto entry = entry_.lock();
        if (subscribers && entry) subscribers->Remove(entry.get());
        subscribers_.reset();
        entry_.reset();
    }
    // True while both the event and this subscription to it are alive.
    bool Active() const {
        const auto entry = entry_.lock();
        return !subscribers_.expired() && entry && entry->active;
    }
    // True while this subscription follows `owner` (an event's Owner()).
    bool Follows(const void* owner) const { return Active() && owner == subscribers_.lock().get(); }

private:
    std::weak_ptr<observer_detail::TSubscribers> subscribers_;
    std::weak_ptr<observer_detail::TSubscribers::TEntry> entry_;
};

template <class... Args>
class TObservable {
public:
    using Handler = std::function<void(Args...)>;

    TObservable() = default;
    TObservable(const TObservable&) = delete;
    TObservable& operator=(const TObservable&) = delete;

    [[nodiscard]] TSubscription Subscribe(Handler handler) {
        auto entry = std::make_shared<TEntry>(std::move(handler));
        subscribers_->entries.push_back(entry);
        return TSubscription(subscribers_, entry);
    }

    // Calls every subscriber of the moment; the list is copied first, so a handler may change it.
    void Notify(Args... args) const {
        const std::vector<std::shared_ptr<Base>> now = subscribers_->entries;
        for (const auto& entry : now)
            if (entry->active) static_cast<const TEntry&>(*entry).handler(args...);
    }

    bool Empty() const noexcept { return subscribers_->entries.empty(); }
    size_t Count() const noexcept { return subscribers_->entries.size(); }
    // Identifies this event for TSubscription::Follows.
    const void* Owner() const noexcept { return subscribers_.get(); }

private:
    using Base = observer_detail::TSubscribers::TEntry;
    struct TEntry : Base {
        explicit TEntry(Handler h) : handler(std::move(h)) {}
        Handler handler;
    };

    std::shared_ptr<observer_detail::TSubscribers> subscribers_ = std::make_shared<observer_detail::TSubscribers>();
};

}  // namespace tarvik::runtime
