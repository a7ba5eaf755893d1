// The service framework: providers serve queued clients and jobs one at a time on their own task,
// and tell every connected client when their data changed (the update procedure).
//
// Everything here lives on the main scheduler's thread: no locks. A "wait" never blocks the
// thread, it ends the provider task's step. Clients and jobs are not owned by the provider;
// each side unlinks itself from the other when destroyed, so neither is left with a dangling
// pointer (a destroyed client disconnects, a destroyed job leaves the queue).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::devices {

class TServiceProvider;
class TServiceClientPool;
class TDeviceService;

// Common base of clients and jobs.
class TServiceItem {
public:
    TServiceItem() = default;
    virtual ~TServiceItem() = default;
    TServiceItem(const TServiceItem&) = delete;
    TServiceItem& operator=(const TServiceItem&) = delete;

    // The class name messages quote.
    virtual const char* ClassName() const { return "TServiceItem"; }
    TServiceProvider* Provider() const noexcept { return provider_; }
    bool Pending() const noexcept { return pending_; }

protected:
    friend class TServiceProvider;
    TServiceProvider* provider_ = nullptr;
    bool pending_ = false;
};

class TServiceClient : public TServiceItem {
public:
    using Event = std::function<void(TServiceClient&)>;
    using NotifyEvent = std::function<void(TServiceClient&, TDeviceService*)>;

    ~TServiceClient() override;
    const char* ClassName() const override { return "TServiceClient"; }

    // "%s.Connect: client already connected".
    void Connect(TServiceProvider& provider);
    void Disconnect();
    bool IsConnected() const noexcept { return provider_ != nullptr; }
    // Each raises "%s.<operation>: client isn't connected" when not connected.
    void Request();
    // 2147483647 waits until Continue.
    void Wait(int32_t ms);
    void Continue();
    // Ends the request; a client from a pool goes back to it.
    void Release();
    void UpdateRequest();

    TServiceClientPool* Pool() const noexcept { return pool_; }

    Event OnUpdate;
    Event OnServe;
    NotifyEvent OnNotify;
    // The provider went (its service or device deleted) and disconnected the client, with a
    // request of it perhaps still queued or waiting: whoever waits for that request learns here
    // that it will never be served. Not called when the client disconnects itself.
    Event OnProviderGone;

    // Tells the client that the provider's data changed; calls OnUpdate when assigned.
    virtual void DoUpdate();
    // One step of the client's operation at the provider; calls OnServe when assigned.
    virtual void DoServe();

private:
    friend class TServiceClientPool;
    void CheckConnected(const char* operation) const;
    TServiceClientPool* pool_ = nullptr;
};

class TServiceJob : public TServiceItem {
public:
    // free: whether the provider frees the job after it ran (it was created with new).
    using RunEvent = std::function<void(TServiceJob&, bool& free)>;

    // A job destroyed while queued leaves its provider's queue.
    ~TServiceJob() override;
    const char* ClassName() const override { return "TServiceJob"; }

    void Submit(TServiceProvider& provider);

    RunEvent OnRun;
    // The job's work, run once by the provider; calls OnRun when assigned.
    virtual void Run(bool& free);
};

class TServiceProvider {
public:
    enum class TState : uint8_t { Idle = 0, Job = 1, Serving = 2, Waiting = 3, Update = 4 };
    using UpdateDoneEvent = std::function<void(TServiceProvider&)>;
    using JobEvent = std::function<void(TServiceJob&, bool& handled)>;

    // owner: the object clients reach the service through; the provider itself when none.
    // The task runs on the main scheduler and is started here.
    explicit TServiceProvider(void* owner = nullptr);
    // Releases and disconnects the clients and empties the queue first, then stops the task.
    virtual ~TServiceProvider();
    TServiceProvider(const TServiceProvider&) = delete;
    TServiceProvider& operator=(const TServiceProvider&) = delete;

    virtual const char* ClassName() const { return "TServiceProvider"; }

    void ClientConnect(TServiceClient& client);
    void ClientDisconnect(TServiceClient& client);
    void ClientRequest(TServiceClient& client);
    void JobExecute(TServiceJob& job);
    void ClientWait(TServiceClient& client, int32_t ms);
    void ClientContinue(TServiceClient& client);
    void ClientRelease(TServiceClient& client);
    void ClientUpdateRequest(TServiceClient& client);
    void BeginUpdate();
    void EndOfUpdate();
    void NotifyCurrentClient(TDeviceService* service);
    int ClientCount() const noexcept { return static_cast<int>(clients_.size()); }
    void DisconnectAll();

    TState State() const noexcept { return state_; }
    void* Owner() const noexcept { return owner_; }
    TServiceClient* CurrentClient() const noexcept { return current_client_; }
    TServiceJob* CurrentJob() const noexcept { return current_job_; }
    bool UpdatePending() const noexcept { return update_pending_; }
    size_t QueueLength() const noexcept { return queue_.size(); }

    UpdateDoneEvent OnUpdateDone;
    JobEvent OnJob;

private:
    friend class TServiceJob;
    void Work(runtime::TMxTask& task);
    void RunJob();
    void Serve();
    void RunUpdate();
    void Dequeue(TServiceItem& item);
    bool Queued(const TServiceItem& item) const;
    bool Connected(const TServiceClient& client) const;

    void* owner_;
    std::vector<TServiceClient*> clients_;
    std::deque<TServiceItem*> queue_;
    TState state_ = TState::Idle;
    TServiceClient* current_client_ = nullptr;
    TServiceJob* current_job_ = nullptr;
    int update_nesting_ = 0;
    bool update_pending_ = false;
    // The update procedure is telling the clients. State 4 starts a turn earlier; a bracket
    // opened in between is told by the procedure that follows.
    bool telling_clients_ = false;
    // The end of a client's wait, in clock milliseconds; the task's own wait time-out stands in
    // for a timer, so the expiry is seen on this thread and cannot race the state.
    uint64_t wait_deadline_ = 0;
    bool wait_forever_ = false;
    // Declared last: destroyed first, so no step runs on a half-destroyed provider.
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;
};

}  // namespace tarvik::devices
