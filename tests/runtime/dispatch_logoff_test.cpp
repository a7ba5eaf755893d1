// Delivery against log-off on another thread: log-off waits for a delivery under way, and a
// message that meets a queue going away is released to the pool, never put into freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/exception.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime_fixture.h"

namespace tarvik::runtime::testing {
namespace {

using DispatchLogOffTest = RuntimeTest;

TEST_F(DispatchLogOffTest, LogOffWaitsForTheDeliveryUnderWay) {
    TMxMessageDispatcher& d = MxMessageDispatcher();
    TMxMessageNode sender;
    sender.LogOn(d, 0);
    auto receiver = std::make_unique<TMxMessageNode>();
    std::promise<void> inside;
    std::promise<void> log_off_started;
    std::promise<void> logged_off;
    std::shared_future<void> logged_off_seen = logged_off.get_future().share();
    bool logged_off_while_inside = true;
    receiver->OnMsgEvent = [&](TMxMessage* m) {
        MxReleaseMessage(m);
        inside.set_value();
        log_off_started.get_future().wait();
        // Log-off has started; while this delivery is under way it must not come back.
        logged_off_while_inside =
            logged_off_seen.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    };
    receiver->LogOn(d, 0);
    const uint16_t address = receiver->Address();

    std::thread delivery([&] {
        TMxMessage* m = MxNewMessage();
        m->SetDestination(address, 0, 1);
        sender.SendMessage(m);
    });
    inside.get_future().wait();
    log_off_started.set_value();
    receiver->LogOff();
    logged_off.set_value();
    receiver.reset();
    delivery.join();
    EXPECT_FALSE(logged_off_while_inside);

    TMxMessage* late = MxNewMessage();
    late->SetDestination(address, 0, 1);
    EXPECT_THROW(sender.SendMessage(late), Exception);
    EXPECT_EQ(late->State(), TMessageState::Free);
}

// One thread keeps sending to address 1 while this one makes queues there and destroys them.
TEST_F(DispatchLogOffTest, QueuesDestroyedWhileMessagesArriveLoseNothing) {
    constexpr int kLives = 5000;
    TMxMessageDispatcher& d = MxMessageDispatcher();
    TMxMessageNode sender;
    sender.LogOn(d, 0);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> delivered{0};
    std::thread sending([&] {
        while (!done.load(std::memory_order_relaxed)) {
            TMxMessage* m = MxNewMessage();
            m->SetDestination(1, 0, 1);
            m->SetText("ping");
            try {
                sender.SendMessage(m);
                delivered.fetch_add(1, std::memory_order_relaxed);
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Message receiver node doesn't exist");
            }
        }
    });
    for (int i = 0; i < kLives; ++i) {
        auto queue = std::make_unique<TMxQueue>();
        ASSERT_EQ(queue->LogOn().Address(), 1u);
        // Each queue goes while messages still arrive: wait until the sender has reached it.
        while (queue->MessageCount() == 0) std::this_thread::yield();
        queue.reset();
    }
    done = true;
    sending.join();
    EXPECT_GE(delivered.load(), static_cast<uint32_t>(kLives));
    // Every message, delivered or refused, is back in the pool.
    EXPECT_EQ(MxMessagePool().FreeCount(), MxMessagePool().Created());
}

}  // namespace
}  // namespace tarvik::runtime::testing
