// The thread that waits for receive events of up to 16 clients and calls them on itself.
//
// Each client has an eventfd that anyone may signal, and may name one watched descriptor (a
// serial line) whose readability also calls it. The manager waits on all of them with poll().
// A paused client, and a watched descriptor after a hang-up, are left out of the wait, so the
// wait never spins. Clients belong to the manager; Release from another thread returns only
// once the manager has dropped the client, so whatever its callback uses may go afterwards.
// A wait that fails for good ends the thread: every Release then fails, and so does every
// NewThreadClient, with the failure's message.
#pragma once

#include <poll.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/our_thread.h"

namespace tarvik::runtime {

class TThreadManager;

class TThreadClient {
public:
    using Callback = std::function<void(TThreadClient&)>;
    ~TThreadClient();
    TThreadClient(const TThreadClient&) = delete;
    TThreadClient& operator=(const TThreadClient&) = delete;

    // The client's event descriptor, and its signalling from any thread.
    int Event() const noexcept { return event_fd_; }
    void Signal() noexcept;
    // Also call OnEvent when `fd` is readable or hung up; -1 watches nothing. Re-arms after a
    // hang-up.
    void Watch(int fd);
    void SetPaused(bool paused);
    // Ends the client. From another thread it waits until the manager has dropped it; from
    // the client's own callback it takes effect when the callback returns. Raises the manager's
    // failure when its wait failed before the client was dropped.
    void Release();
    TThreadManager& Manager() const noexcept { return manager_; }

private:
    friend class TThreadManager;
    TThreadClient(TThreadManager& manager, uint64_t id, Callback on_event);

    TThreadManager& manager_;
    const uint64_t id_;
    const Callback on_event_;
    int event_fd_ = -1;
    // Guarded by the manager's lock.
    int watched_fd_ = -1;
    bool paused_ = false;
    bool hung_up_ = false;
    bool released_ = false;
};

class TThreadManager : public TOurThread {
public:
    static constexpr size_t kMaxClients = 16;

    // Test seam: stands in for poll(2) on the manager's thread, so a test can make the wait fail.
    using PollSeam = std::function<int(pollfd* fds, nfds_t count, int timeout_ms)>;

    // Starts the thread at once.
    explicit TThreadManager(std::string name);
    TThreadManager(std::string name, PollSeam poll_seam);
    ~TThreadManager() override;

    virtual const char* ClassName() const noexcept { return "TThreadManager"; }
    // Raises "%s.NewThreadClient: maximum of clients reached" beyond kMaxClients, and the
    // failure once the wait has failed.
    TThreadClient& NewThreadClient(TThreadClient::Callback on_event);
    size_t ClientCount() const;

private:
    friend class TThreadClient;
    void WakeLocked() noexcept;
    void DropReleased();
    void FailWait(int error_number);
    void Execute() override;
    void Wake() noexcept override;

    mutable std::mutex lock_;
    std::condition_variable dropped_;
    std::vector<std::unique_ptr<TThreadClient>> clients_;
    uint64_t next_id_ = 0;
    int wake_fd_ = -1;
    const PollSeam poll_;
    // Why the wait ended for good; empty while it runs. Guarded by lock_.
    std::string failure_;
};

}  // namespace tarvik::runtime
