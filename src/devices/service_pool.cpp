// The pool of idle service clients.
#include "devices/service_pool.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::devices {

// Clearing pool_ before idle_ frees its clients means no client's destruction can route back into
// this pool.
TServiceClientPool::~TServiceClientPool() {
    // An idle client is not connected, so destroying it touches no provider.
    for (auto& c : idle_) c->pool_ = nullptr;
}

TServiceClient* TServiceClientPool::GetServiceClient() {
    std::unique_ptr<TServiceClient> client;
    if (idle_.empty()) {
        client = std::make_unique<TServiceClient>();
    } else {
        client = std::move(idle_.back());
        idle_.pop_back();
    }
    // The mark lets Release hand the client back here; ownership passes to the caller through
    // release().
    client->pool_ = this;
    return client.release();
}

void TServiceClientPool::PutServiceClient(TServiceClient& client) {
    if (client.pool_ != this) throw Exception(Format("%s.PutServiceClient: client not from this pool", ClassName()));
    // Cleared before Disconnect, so a pending request's Release inside it does not call
    // PutServiceClient again; reuse is last-in, first-out.
    client.pool_ = nullptr;
    client.Disconnect();
    client.OnUpdate = nullptr;
    client.OnServe = nullptr;
    client.OnNotify = nullptr;
    idle_.emplace_back(&client);
}

TServiceClient* RequestServiceClient(TServiceClientPool& pool, TServiceProvider& provider, TServiceClient::Event serve) {
    TServiceClient* client = pool.GetServiceClient();
    try {
        client->OnServe = std::move(serve);
        client->Connect(provider);
        client->Request();
    } catch (...) {
        // Put back only while it is still marked as this pool's, so it is never stored twice; then
        // the error propagates.
        if (client->Pool() == &pool) pool.PutServiceClient(*client);
        throw;
    }
    return client;
}

}  // namespace tarvik::devices
