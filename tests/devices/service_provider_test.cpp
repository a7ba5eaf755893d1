// Service provider, clients, jobs and the client pool: serving, waiting, time-outs, updates and
// the protocol errors.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "support/test_support.h"
#include "devices/service.h"
#include "devices/service_pool.h"
#include "devices_fixture.h"
#include "platform/exception.h"

namespace tarvik::devices {
namespace {

using testing::DevicesTest;
using TState = TServiceProvider::TState;

// Each test gets a fresh provider and pool. The scheduler, clock, RunIdle, Advance and Logged come
// from DevicesTest.
class ServiceProviderTest : public DevicesTest {
protected:
    TServiceProvider provider_;
    TServiceClientPool pool_;
};

// The message of the failure f raises.
const auto ErrorOf = ::tarvik::testing::MessageOf;

TEST_F(ServiceProviderTest, ClientDrivesStepsThroughWaitAndContinue) {
    TServiceClient client;
    std::vector<int> steps;
    int step = 0;
    // Serve runs three times. The first two steps end in Wait with no time-out, so each further
    // step needs a Continue. The third step sends one update request and releases.
    client.OnServe = [&](TServiceClient& c) {
        steps.push_back(++step);
        if (step < 3) {
            c.Wait(runtime::kNoTimeout);
        } else {
            c.UpdateRequest();
            c.Release();
        }
    };
    int updates = 0;
    client.OnUpdate = [&](TServiceClient&) { ++updates; };
    client.Connect(provider_);
    client.Request();
    // Request only queues the client, and serving happens when the scheduler runs.
    EXPECT_TRUE(client.Pending());
    RunIdle();
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_EQ(provider_.State(), TState::Waiting);
    // The fake clock moves 100000 units. With kNoTimeout the provider stays Waiting and OnServe is
    // not called again.
    Advance(100000);  // no time-out: only Continue ends this wait
    RunIdle();
    EXPECT_EQ(steps.size(), 1u);
    client.Continue();
    RunIdle();
    client.Continue();
    RunIdle();
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    // After Release the client is no longer pending, the provider is Idle and it has no current
    // client.
    EXPECT_FALSE(client.Pending());
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(provider_.State(), TState::Idle);
    EXPECT_EQ(provider_.CurrentClient(), nullptr);
}

TEST_F(ServiceProviderTest, WaitEndsAtItsTimeOut) {
    TServiceClient client;
    int served = 0;
    client.OnServe = [&](TServiceClient& c) {
        // Serving resumes exactly when 500 units have passed. After 499 the count is still one,
        // and one more unit gives the second call, which releases.
        if (++served == 1) c.Wait(500);
        else c.Release();
    };
    client.Connect(provider_);
    client.Request();
    RunIdle();
    Advance(499);
    RunIdle();
    EXPECT_EQ(served, 1);
    Advance(1);
    RunIdle();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(provider_.State(), TState::Idle);
}

TEST_F(ServiceProviderTest, ProtocolErrors) {
    TServiceClient a, b, loose;
    TServiceClientPool other_pool;
    a.Connect(provider_);
    b.Connect(provider_);
    a.OnServe = [](TServiceClient&) {};
    a.Request();
    b.Request();
    // a's OnServe does nothing, so after these steps a stays current, neither waiting nor
    // released, while b waits in the queue.
    for (int i = 0; i < 3; ++i) scheduler_.Step();  // a is current and served, b still queued
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Each case expects one exact message. Wait and Continue from a client that is not current are
    // both refused with ClientContinue's message.
    const Case cases[] = {
        {[&] { a.Connect(provider_); }, "TServiceClient.Connect: client already connected"},
        {[&] { provider_.ClientConnect(a); }, "TServiceProvider.ClientConnect: client already connected"},
        {[&] { b.Request(); }, "TServiceProvider.ClientRequest: request already pending"},
        {[&] { b.Wait(10); }, "TServiceProvider.ClientContinue: client isn't current client"},
        {[&] { b.Continue(); }, "TServiceProvider.ClientContinue: client isn't current client"},
        {[&] { a.Continue(); }, "TServiceProvider.ClientContinue: wrong state for this operation"},
        {[&] { b.UpdateRequest(); }, "TServiceProvider.ClientUpdateRequest: client isn't current client"},
        {[&] { provider_.EndOfUpdate(); }, "TServiceProvider.EndOfUpdate: missing previous BeginUpdate"},
        {[&] { loose.Request(); }, "TServiceClient.Request: client isn't connected"},
        {[&] { loose.Wait(1); }, "TServiceClient.Wait: client isn't connected"},
        {[&] { loose.Continue(); }, "TServiceClient.Continue: client isn't connected"},
        {[&] { loose.Release(); }, "TServiceClient.Release: client isn't connected"},
        {[&] { loose.UpdateRequest(); }, "TServiceClient.UpdateRequest: client isn't connected"},
        {[&] { other_pool.PutServiceClient(loose); }, "TServiceClientPool.PutServiceClient: client not from this pool"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.message);
    a.Wait(runtime::kNoTimeout);
    // Once a waits, a second Wait is refused as the wrong state, just as Continue was while a was
    // being served.
    EXPECT_EQ(ErrorOf([&] { a.Wait(1); }), "TServiceProvider.ClientContinue: wrong state for this operation");
    TServiceJob job;
    job.Submit(provider_);
    // The job is already queued, so executing it directly is refused.
    EXPECT_EQ(ErrorOf([&] { provider_.JobExecute(job); }), "TServiceProvider.JobExecute: request already pending");
}

TEST_F(ServiceProviderTest, ReleasedQueuedClientIsNeverServed) {
    TServiceClient first, second;
    int served_second = 0;
    first.OnServe = [](TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
    second.OnServe = [&](TServiceClient& c) {
        ++served_second;
        c.Release();
    };
    first.Connect(provider_);
    second.Connect(provider_);
    first.Request();
    second.Request();
    RunIdle();
    second.Release();
    // A queued client that releases leaves the queue at once, so its OnServe never runs once first
    // releases.
    EXPECT_EQ(provider_.QueueLength(), 0u);
    first.Release();
    RunIdle();
    EXPECT_EQ(served_second, 0);
    EXPECT_EQ(provider_.State(), TState::Idle);
}

TEST_F(ServiceProviderTest, NestedBracketsGiveOneUpdateAfterTheOuterEnd) {
    TServiceClient client;
    int updates = 0, done = 0;
    client.OnUpdate = [&](TServiceClient&) { ++updates; };
    provider_.OnUpdateDone = [&](TServiceProvider&) { ++done; };
    client.Connect(provider_);
    // Brackets nest by count. The inner EndOfUpdate schedules nothing, and the outer one leads to
    // one OnUpdate per client and one OnUpdateDone.
    provider_.BeginUpdate();
    provider_.BeginUpdate();
    provider_.EndOfUpdate();
    RunIdle();
    EXPECT_EQ(updates, 0);
    provider_.EndOfUpdate();
    RunIdle();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(provider_.UpdatePending());

    // A bracket of another task between the step that enters the update state and the
    // procedure itself is accepted, and the procedure that follows tells of it.
    provider_.BeginUpdate();
    provider_.EndOfUpdate();
    // One scheduler step after the bracket puts the provider in Update state before any client is
    // told. A bracket opened at that point is accepted.
    scheduler_.Step();
    ASSERT_EQ(provider_.State(), TState::Update);
    EXPECT_NO_THROW({
        provider_.BeginUpdate();
        provider_.EndOfUpdate();
    });
    RunIdle();
    // Only one more OnUpdate: the bracket opened in Update state does not start a second
    // procedure.
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(provider_.UpdatePending());
}

TEST_F(ServiceProviderTest, BracketAfterOneProviderStepIsAllowed) {
    // Another task's bracket between two provider steps once failed with "not allowed during
    // update procedure": only a bracket opened while the procedure tells the clients is refused.
    TServiceClient client;
    int updates = 0;
    client.OnUpdate = [&](TServiceClient&) { ++updates; };
    client.Connect(provider_);
    provider_.BeginUpdate();
    provider_.EndOfUpdate();
    scheduler_.Step();
    EXPECT_EQ(ErrorOf([&] { provider_.BeginUpdate(); }), "(no failure)");
    provider_.EndOfUpdate();
    RunIdle();
    // The procedure chosen before the second bracket runs after it and tells of both.
    EXPECT_EQ(updates, 1);
}

TEST_F(ServiceProviderTest, UpdateProcedureSurvivesClientsThatMisbehave) {
    // From the last to the first: c3 disconnects c2 (never told), c1 calls BeginUpdate (refused
    // and logged), and the procedure still ends.
    TServiceClient c1, c2, c3;
    std::vector<std::string> told;
    std::string refusal;
    c1.OnUpdate = [&](TServiceClient&) {
        told.push_back("c1");
        refusal = ErrorOf([&] { provider_.BeginUpdate(); });
    };
    c2.OnUpdate = [&](TServiceClient&) { told.push_back("c2"); };
    c3.OnUpdate = [&](TServiceClient& self) {
        told.push_back("c3");
        c2.Disconnect();
        self.Disconnect();
    };
    for (TServiceClient* c : {&c1, &c2, &c3}) c->Connect(provider_);
    provider_.BeginUpdate();
    provider_.EndOfUpdate();
    RunIdle();
    // c2 is skipped because c3 disconnected it before its turn.
    EXPECT_EQ(told, (std::vector<std::string>{"c3", "c1"}));
    EXPECT_EQ(refusal, "TServiceProvider.BeginUpdate: not allowed during update procedure");
    // Only c1 is still connected, since c3 disconnected both itself and c2.
    EXPECT_EQ(provider_.ClientCount(), 1);
    EXPECT_EQ(provider_.State(), TState::Idle);
}

TEST_F(ServiceProviderTest, FailingServeIsLoggedAndTheNextClientIsServed) {
    TServiceClient bad, good;
    bool good_served = false;
    bad.OnServe = [](TServiceClient&) { throw Exception("TFake.Step: no answer"); };
    good.OnServe = [&](TServiceClient& c) {
        good_served = true;
        c.Release();
    };
    bad.Connect(provider_);
    good.Connect(provider_);
    bad.Request();
    good.Request();
    RunIdle();
    // Logged matches the whole log line, prefix included.
    EXPECT_TRUE(Logged("[0002] ***ERROR: TFake.Step: no answer"));
    // The failed client's request is ended, not retried.
    EXPECT_FALSE(bad.Pending());
    EXPECT_TRUE(good_served);
}

TEST_F(ServiceProviderTest, Jobs) {
    // Freed by default; kept when Run clears the flag; handled by OnJob; failing and still freed.
    auto* freed = new TServiceJob;
    auto* kept = new TServiceJob;
    auto* handled = new TServiceJob;
    auto* failing = new TServiceJob;
    std::vector<std::string> ran;
    freed->OnRun = [&](TServiceJob&, bool&) { ran.push_back("freed"); };
    kept->OnRun = [&](TServiceJob&, bool& free) {
        ran.push_back("kept");
        free = false;
    };
    handled->OnRun = [&](TServiceJob&, bool&) { ran.push_back("never"); };
    failing->OnRun = [&](TServiceJob&, bool&) { throw Exception("TFake.Run: broken"); };
    // OnJob sees each job before it runs. Setting done skips that job's OnRun, and the other jobs
    // fall through to their own OnRun.
    provider_.OnJob = [&](TServiceJob& job, bool& done) {
        if (&job == handled) {
            ran.push_back("handled");
            done = true;
        }
    };
    for (TServiceJob* j : {freed, kept, handled, failing}) j->Submit(provider_);
    RunIdle();
    // Jobs run in submission order. The failing job throws before it adds anything.
    EXPECT_EQ(ran, (std::vector<std::string>{"freed", "kept", "handled"}));
    EXPECT_TRUE(Logged("[0002] ***ERROR: TFake.Run: broken"));
    EXPECT_FALSE(kept->Pending());
    // A kept job is detached from the provider after it runs, so its owner deletes it.
    EXPECT_EQ(kept->Provider(), nullptr);
    delete kept;  // the other three were freed by the provider (AddressSanitizer checks both)
}

TEST_F(ServiceProviderTest, JobDestroyedWhileQueuedLeavesTheQueue) {
    auto job = std::make_unique<TServiceJob>();
    bool ran = false;
    job->OnRun = [&](TServiceJob&, bool&) { ran = true; };
    job->Submit(provider_);
    EXPECT_EQ(provider_.QueueLength(), 1u);
    // Destroying a queued job takes it out of the provider's queue at once.
    job.reset();
    EXPECT_EQ(provider_.QueueLength(), 0u);
    RunIdle();
    EXPECT_FALSE(ran);
}

TEST_F(ServiceProviderTest, ReentrantCallsFromInsideServe) {
    // While served, a client submits a job, requests another client and opens an update bracket:
    // all of it runs after the client released.
    TServiceClient outer, inner;
    std::vector<std::string> order;
    inner.OnServe = [&](TServiceClient& c) {
        order.push_back("inner");
        c.Release();
    };
    inner.OnUpdate = [&](TServiceClient&) { order.push_back("update"); };
    outer.OnServe = [&](TServiceClient& c) {
        order.push_back("outer");
        // The provider frees this job after it runs, as in the Jobs test.
        auto* job = new TServiceJob;
        job->OnRun = [&](TServiceJob&, bool&) { order.push_back("job"); };
        job->Submit(provider_);
        inner.Request();
        provider_.BeginUpdate();
        provider_.EndOfUpdate();
        c.Release();
    };
    outer.Connect(provider_);
    inner.Connect(provider_);
    outer.Request();
    RunIdle();
    // Once outer releases, the update procedure runs first, then the job, then the next client's
    // serve, even though they were requested in another order.
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "update", "job", "inner"}));
}

TEST_F(ServiceProviderTest, PooledClientReturnsCleanAndIsReused) {
    int served = 0;
    // Yields a client attached to pool_ whose serve handler runs on the next idle pass.
    TServiceClient* client = RequestServiceClient(pool_, provider_, [&](TServiceClient& c) {
        ++served;
        c.Release();
    });
    client->OnNotify = [](TServiceClient&, TDeviceService*) {};
    EXPECT_EQ(client->Pool(), &pool_);
    RunIdle();
    EXPECT_EQ(served, 1);
    // On Release the pooled client goes back to the pool disconnected and detached. All its
    // handlers are cleared, including the OnNotify set after the request.
    EXPECT_EQ(pool_.IdleCount(), 1u);
    EXPECT_EQ(client->Pool(), nullptr);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->OnServe || client->OnUpdate || client->OnNotify);
    EXPECT_EQ(provider_.ClientCount(), 0);
    // The same object is handed out again and then returned, so the pool ends the test with its
    // client idle.
    EXPECT_EQ(pool_.GetServiceClient(), client);
    pool_.PutServiceClient(*client);
}

TEST_F(ServiceProviderTest, ClientDestroyedWhileWaitingOrQueuedIsForgotten) {
    auto waiting = std::make_unique<TServiceClient>();
    auto queued = std::make_unique<TServiceClient>();
    TServiceClient next;
    bool next_served = false;
    waiting->OnServe = [](TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
    queued->OnServe = [](TServiceClient&) { ADD_FAILURE() << "a destroyed client was served"; };
    next.OnServe = [&](TServiceClient& c) {
        next_served = true;
        c.Release();
    };
    for (TServiceClient* c : {waiting.get(), queued.get(), &next}) {
        c->Connect(provider_);
        c->Request();
    }
    RunIdle();
    ASSERT_EQ(provider_.State(), TState::Waiting);
    // Destroying the current waiting client frees the provider to serve the next one. The
    // destroyed queued client is skipped.
    waiting.reset();
    queued.reset();
    RunIdle();
    EXPECT_TRUE(next_served);
    // Only next is still connected.
    EXPECT_EQ(provider_.ClientCount(), 1);
    EXPECT_EQ(provider_.State(), TState::Idle);
}

TEST_F(ServiceProviderTest, ClientsOfAProviderThatGoesAreToldSoWhetherWaitingQueuedOrIdle) {
    auto provider = std::make_unique<TServiceProvider>();
    TServiceClient waiting, queued, idle, left;
    std::vector<std::string> gone;
    const auto tell = [&gone](const char* name) {
        return [&gone, name](TServiceClient& c) {
            // Each client is already disconnected when its handler runs.
            EXPECT_FALSE(c.IsConnected());
            gone.push_back(name);
        };
    };
    waiting.OnServe = [](TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
    waiting.OnProviderGone = tell("waiting");
    queued.OnProviderGone = tell("queued");
    idle.OnProviderGone = tell("idle");
    left.OnProviderGone = tell("left");
    for (TServiceClient* c : {&waiting, &queued, &idle, &left}) c->Connect(*provider);
    waiting.Request();
    queued.Request();
    RunIdle();
    ASSERT_EQ(provider->State(), TState::Waiting);
    left.Disconnect();  // one that disconnected itself is not told
    // Destroying the provider tells every still-connected client: idle first, then queued, then
    // waiting.
    provider.reset();
    EXPECT_EQ(gone, (std::vector<std::string>{"idle", "queued", "waiting"}));
    EXPECT_FALSE(queued.IsConnected());
}

TEST_F(ServiceProviderTest, NotifyReachesTheCurrentClientOnly) {
    TServiceClient client;
    int notified = 0;
    client.OnNotify = [&](TServiceClient&, TDeviceService*) { ++notified; };
    client.OnServe = [&](TServiceClient& c) {
        provider_.NotifyCurrentClient(nullptr);
        c.Wait(runtime::kNoTimeout);
    };
    client.Connect(provider_);
    // Outside a serve there is no current client, so this call reaches nobody. Only the call
    // inside OnServe counts.
    provider_.NotifyCurrentClient(nullptr);
    client.Request();
    RunIdle();
    EXPECT_EQ(notified, 1);
}

TEST(ServiceProviderLifetime, DestroyedProviderLetsGoOfClientsAndJobs) {
    // Nothing may point at a freed provider afterwards; AddressSanitizer checks the clients'
    // and the job's own destruction.
    platform::FakeClock clock;
    // The test installs its own clock, runtime and scheduler, so the provider can be destroyed
    // while all of these are still alive.
    platform::Clock::Install(&clock);
    {
        runtime::TMxRuntime runtime;
        runtime::TMxScheduler scheduler;
        std::optional<platform::TContextEntry> main_scheduler_entry_;
        // The scheduler is found through the application context only while this entry exists. It
        // is reset before the scheduler goes out of scope.
        main_scheduler_entry_.emplace(platform::Provide<runtime::TMxScheduler>(scheduler));
        TServiceClientPool pool;
        TServiceClient waiting, queued, idle;
        TServiceJob job;
        auto provider = std::make_unique<TServiceProvider>();
        waiting.OnServe = [](TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
        for (TServiceClient* c : {&waiting, &queued, &idle}) c->Connect(*provider);
        waiting.Request();
        queued.Request();
        job.Submit(*provider);
        TServiceClient* pooled = RequestServiceClient(pool, *provider, {});
        // Three steps make waiting the current client, with queued, the job and the pooled client
        // still behind it.
        for (int i = 0; i < 3; ++i) scheduler.Step();
        ASSERT_EQ(provider->CurrentClient(), &waiting);
        provider.reset();
        for (TServiceClient* c : {&waiting, &queued, &idle, pooled}) {
            EXPECT_FALSE(c->IsConnected());
            EXPECT_FALSE(c->Pending());
        }
        EXPECT_EQ(job.Provider(), nullptr);
        // The pooled client went back to its pool when the provider was destroyed.
        EXPECT_EQ(pool.IdleCount(), 1u);
        main_scheduler_entry_.reset();
    }
    // Uninstalled only after every object that used the fake clock is gone.
    platform::Clock::Install(nullptr);
}

}  // namespace
}  // namespace tarvik::devices
