// The service framework: clients, jobs and the provider's task.
#include "devices/service.h"

#include <algorithm>

#include "devices/guarded_step.h"
#include "devices/service_pool.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::devices {

// ---- TServiceClient

TServiceClient::~TServiceClient() {
    // A pooled client being destroyed must not go back to the pool from here.
    pool_ = nullptr;
    GuardedStep([this] { Disconnect(); });
}

void TServiceClient::CheckConnected(const char* operation) const {
    if (!provider_) throw Exception(Format("%s.%s: client isn't connected", ClassName(), operation));
}

void TServiceClient::Connect(TServiceProvider& provider) {
    if (provider_) throw Exception(Format("%s.Connect: client already connected", ClassName()));
    provider.ClientConnect(*this);
    provider_ = &provider;
}

void TServiceClient::Disconnect() {
    if (!provider_) return;
    if (pending_) Release();
    // Release may have returned the client to its pool, which disconnects it.
    if (!provider_) return;
    provider_->ClientDisconnect(*this);
    provider_ = nullptr;
}

void TServiceClient::Request() {
    CheckConnected("Request");
    provider_->ClientRequest(*this);
    pending_ = true;
}

void TServiceClient::Wait(int32_t ms) {
    CheckConnected("Wait");
    provider_->ClientWait(*this, ms);
}

void TServiceClient::Continue() {
    CheckConnected("Continue");
    provider_->ClientContinue(*this);
}

void TServiceClient::Release() {
    CheckConnected("Release");
    provider_->ClientRelease(*this);
    pending_ = false;
    if (pool_) pool_->PutServiceClient(*this);
}

void TServiceClient::UpdateRequest() {
    CheckConnected("UpdateRequest");
    provider_->ClientUpdateRequest(*this);
}

// The handlers are copied before the call: a handler that returns its client to the pool clears
// the events, which must not destroy the handler while it runs.
void TServiceClient::DoUpdate() {
    if (Event handler = OnUpdate) handler(*this);
}

void TServiceClient::DoServe() {
    if (Event handler = OnServe) handler(*this);
}

// ---- TServiceJob

TServiceJob::~TServiceJob() {
    if (provider_) provider_->Dequeue(*this);
}

void TServiceJob::Submit(TServiceProvider& provider) {
    provider.JobExecute(*this);
    provider_ = &provider;
    pending_ = true;
}

void TServiceJob::Run(bool& free) {
    if (RunEvent handler = OnRun) handler(*this, free);
}

// ---- TServiceProvider

TServiceProvider::TServiceProvider(void* owner) : owner_(owner ? owner : this) {
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
}

TServiceProvider::~TServiceProvider() {
    // Clients and jobs first, while the task still exists; then the task goes (declared last).
    GuardedStep([this] { DisconnectAll(); });
    for (TServiceItem* item : queue_) {
        item->provider_ = nullptr;
        item->pending_ = false;
    }
    queue_.clear();
    if (current_job_) current_job_->provider_ = nullptr;
    current_job_ = nullptr;
    current_client_ = nullptr;
    task_.Stop();
}

bool TServiceProvider::Queued(const TServiceItem& item) const {
    return std::find(queue_.begin(), queue_.end(), &item) != queue_.end();
}

bool TServiceProvider::Connected(const TServiceClient& client) const {
    return std::find(clients_.begin(), clients_.end(), &client) != clients_.end();
}

void TServiceProvider::Dequeue(TServiceItem& item) {
    queue_.erase(std::remove(queue_.begin(), queue_.end(), &item), queue_.end());
    if (current_job_ == &item) current_job_ = nullptr;
}

void TServiceProvider::ClientConnect(TServiceClient& client) {
    if (Connected(client)) throw Exception(Format("%s.ClientConnect: client already connected", ClassName()));
    clients_.push_back(&client);
}

void TServiceProvider::ClientDisconnect(TServiceClient& client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), &client), clients_.end());
}

void TServiceProvider::ClientRequest(TServiceClient& client) {
    if (Queued(client)) throw Exception(Format("%s.ClientRequest: request already pending", ClassName()));
    queue_.push_back(&client);
    signal_.SetState(true);
}

void TServiceProvider::JobExecute(TServiceJob& job) {
    if (Queued(job)) throw Exception(Format("%s.JobExecute: request already pending", ClassName()));
    queue_.push_back(&job);
    signal_.SetState(true);
}

// Both wait errors name ClientContinue: that is the text users have always seen.
void TServiceProvider::ClientWait(TServiceClient& client, int32_t ms) {
    if (current_client_ != &client) throw Exception(Format("%s.ClientContinue: client isn't current client", ClassName()));
    if (state_ != TState::Serving) throw Exception(Format("%s.ClientContinue: wrong state for this operation", ClassName()));
    state_ = TState::Waiting;
    wait_forever_ = ms == runtime::kNoTimeout;
    wait_deadline_ = platform::Clock::Current().NowMs() + static_cast<uint64_t>(std::max<int32_t>(ms, 0));
}

void TServiceProvider::ClientContinue(TServiceClient& client) {
    if (current_client_ != &client) throw Exception(Format("%s.ClientContinue: client isn't current client", ClassName()));
    if (state_ != TState::Waiting) throw Exception(Format("%s.ClientContinue: wrong state for this operation", ClassName()));
    state_ = TState::Serving;
    signal_.SetState(true);
}

void TServiceProvider::ClientRelease(TServiceClient& client) {
    if (current_client_ == &client) {
        current_client_ = nullptr;
        state_ = TState::Idle;
        signal_.SetState(true);
    } else {
        Dequeue(client);
    }
}

void TServiceProvider::ClientUpdateRequest(TServiceClient& client) {
    if (current_client_ != &client)
        throw Exception(Format("%s.ClientUpdateRequest: client isn't current client", ClassName()));
    update_pending_ = true;
}

void TServiceProvider::BeginUpdate() {
    if (telling_clients_) throw Exception(Format("%s.BeginUpdate: not allowed during update procedure", ClassName()));
    ++update_nesting_;
}

void TServiceProvider::EndOfUpdate() {
    if (update_nesting_ == 0) throw Exception(Format("%s.EndOfUpdate: missing previous BeginUpdate", ClassName()));
    if (--update_nesting_ == 0) {
        update_pending_ = true;
        signal_.SetState(true);
    }
}

void TServiceProvider::NotifyCurrentClient(TDeviceService* service) {
    if (!current_client_ || !current_client_->OnNotify) return;
    TServiceClient::NotifyEvent handler = current_client_->OnNotify;
    handler(*current_client_, service);
}

void TServiceProvider::DisconnectAll() {
    // Disconnecting may release the client back to a pool or disconnect others: by index from
    // the end, re-checked on every turn.
    while (!clients_.empty()) {
        TServiceClient* client = clients_.back();
        const size_t before = clients_.size();
        // Taken before the disconnect: a pooled client is reset when it goes back to its pool.
        const TServiceClient::Event gone = client->OnProviderGone;
        client->Disconnect();
        if (clients_.size() == before && clients_.back() == client) clients_.pop_back();
        if (gone) gone(*client);
    }
}

// One step per scheduling turn; at its end the task waits on the signal.
void TServiceProvider::Work(runtime::TMxTask& task) {
    int32_t timeout = runtime::kNoTimeout;
    switch (state_) {
        case TState::Idle:
            if (update_pending_) {
                state_ = TState::Update;
            } else if (queue_.empty()) {
                signal_.SetState(false);
            } else {
                TServiceItem* item = queue_.front();
                queue_.pop_front();
                if (auto* job = dynamic_cast<TServiceJob*>(item)) {
                    current_job_ = job;
                    state_ = TState::Job;
                } else {
                    current_client_ = static_cast<TServiceClient*>(item);
                    state_ = TState::Serving;
                }
            }
            break;
        case TState::Job: RunJob(); break;
        case TState::Serving: Serve(); break;
        case TState::Waiting: {
            const uint64_t now = platform::Clock::Current().NowMs();
            if (!wait_forever_ && now >= wait_deadline_) {
                state_ = TState::Serving;  // the wait timed out: serve the client again
                signal_.SetState(true);
            } else {
                signal_.SetState(false);
                if (!wait_forever_) timeout = static_cast<int32_t>(std::min<uint64_t>(wait_deadline_ - now, runtime::kNoTimeout - 1));
            }
            break;
        }
        case TState::Update: RunUpdate(); break;
    }
    task.WaitFor(signal_, timeout);
}

void TServiceProvider::RunJob() {
    TServiceJob* job = current_job_;
    bool handled = false;
    bool free = false;
    GuardedStep([&] {
        if (JobEvent handler = OnJob) handler(*job, handled);
        if (!handled && current_job_ == job) {
            free = true;
            job->Run(free);
        }
    });
    // A job that destroyed itself while running has left current_job_ already.
    if (current_job_ == job) {
        job->pending_ = false;
        job->provider_ = nullptr;
        current_job_ = nullptr;
        if (handled || free) delete job;
    }
    state_ = TState::Idle;
}

void TServiceProvider::Serve() {
    TServiceClient* client = current_client_;
    // A failing serve must not leave the client served again and again with the same failure:
    // it is released, which also continues nobody waiting on it.
    GuardedStep([client] { client->DoServe(); },
                [this, client](const std::string&) {
                    if (current_client_ == client) client->Release();
                });
}

void TServiceProvider::RunUpdate() {
    // A client may disconnect itself or another while being told: walk a snapshot and tell only
    // those still connected.
    const std::vector<TServiceClient*> snapshot = clients_;
    telling_clients_ = true;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (!Connected(**it)) continue;
        GuardedStep([client = *it] { client->DoUpdate(); });
    }
    GuardedStep([this] {
        if (UpdateDoneEvent handler = OnUpdateDone) handler(*this);
    });
    telling_clients_ = false;
    update_pending_ = false;
    state_ = TState::Idle;
}

}  // namespace tarvik::devices
