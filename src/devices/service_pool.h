// The pool of idle service clients, and RequestServiceClient that serves a callback through one.
#pragma once

#include <memory>
#include <vector>

#include "devices/service.h"

namespace tarvik::devices {

class TServiceClientPool {
public:
    TServiceClientPool() = default;
    // Frees the idle clients; clients taken out and not returned stay with their users.
    ~TServiceClientPool();
    TServiceClientPool(const TServiceClientPool&) = delete;
    TServiceClientPool& operator=(const TServiceClientPool&) = delete;

    const char* ClassName() const { return "TServiceClientPool"; }

    // The last idle client, or a new one; the caller owns it until it goes back.
    TServiceClient* GetServiceClient();
    // "%s.PutServiceClient: client not from this pool". Disconnects the client, clears its
    // events and keeps it idle.
    void PutServiceClient(TServiceClient& client);
    size_t IdleCount() const noexcept { return idle_.size(); }

private:
    std::vector<std::unique_ptr<TServiceClient>> idle_;
};

// Takes a pooled client, serves `serve` through it at `provider` and requests; the client goes
// back to the pool when it releases.
TServiceClient* RequestServiceClient(TServiceClientPool& pool, TServiceProvider& provider, TServiceClient::Event serve);

}  // namespace tarvik::devices
