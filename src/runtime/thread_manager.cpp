// The thread manager's wait loop over eventfds and watched descriptors.
#include "runtime/thread_manager.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/diagnostics.h"
#include "platform/error_text.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::runtime {
namespace {

int NewEventFd() {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw EOutOfResources("TThreadManager: cannot create an event");
    return fd;
}

void SignalFd(int fd) noexcept {
    // Writing adds 1 to the eventfd counter, and any nonzero counter reports POLLIN to the wait.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);  // a full counter is signalled anyway
}

void ResetFd(int fd) noexcept {
    uint64_t value;
    // One read returns the whole counter and sets it to zero, so several signals since the last
    // pass lead to one call of the callback. On a zero counter the non-blocking read just fails.
    [[maybe_unused]] ssize_t n = read(fd, &value, sizeof value);
}

}  // namespace

TThreadClient::TThreadClient(TThreadManager& manager, uint64_t id, Callback on_event)
    : manager_(manager), id_(id), on_event_(std::move(on_event)), event_fd_(NewEventFd()) {}

TThreadClient::~TThreadClient() { close(event_fd_); }

void TThreadClient::Signal() noexcept { SignalFd(event_fd_); }

void TThreadClient::Watch(int fd) {
    std::lock_guard lock(manager_.lock_);
    // Set under the manager's lock because Execute reads it when it builds the poll set. Clearing
    // hung_up_ lets a descriptor that hung up join the wait again.
    watched_fd_ = fd;
    hung_up_ = false;
    // The running poll still holds the old set, so the thread is woken to rebuild it.
    manager_.WakeLocked();
}

void TThreadClient::SetPaused(bool paused) {
    std::lock_guard lock(manager_.lock_);
    paused_ = paused;
    manager_.WakeLocked();
}

void TThreadClient::Release() {
    TThreadManager& m = manager_;
    std::unique_lock lock(m.lock_);
    released_ = true;
    m.WakeLocked();
    // On the manager's own thread, inside a callback, waiting would never end, because
    // DropReleased runs only after the pass.
    if (m.IsCurrentThread() || m.Terminated()) return;
    const uint64_t id = id_;  // `this` is freed once the wait ends
    auto dropped = [&] {
        return std::none_of(m.clients_.begin(), m.clients_.end(), [&](const auto& c) { return c->id_ == id; });
    };
    // Waits on dropped_, which DropReleased and FailWait notify. The failure check keeps Release
    // from waiting for a drop that a stopped thread cannot make.
    m.dropped_.wait(lock, [&] { return dropped() || !m.failure_.empty(); });
    // The thread has ended, so the callback is not called again; the manager frees the client.
    if (!dropped()) throw Exception(m.failure_);
}

TThreadManager::TThreadManager(std::string name) : TThreadManager(std::move(name), ::poll) {}

TThreadManager::TThreadManager(std::string name, PollSeam poll_seam)
    : TOurThread(std::move(name)), wake_fd_(NewEventFd()), poll_(std::move(poll_seam)) {
    // Start runs last, after wake_fd_ and poll_ are set, because Execute uses both.
    Start();
}

TThreadManager::~TThreadManager() {
    Finish();
    clients_.clear();
    close(wake_fd_);
}

TThreadClient& TThreadManager::NewThreadClient(TThreadClient::Callback on_event) {
    std::lock_guard lock(lock_);
    if (!failure_.empty()) throw Exception(failure_);
    if (clients_.size() >= kMaxClients)
        throw Exception(Format("%s.NewThreadClient: maximum of clients reached", ClassName()));
    // Ids start at 1 and only grow, so Release finds its client by id without touching a client
    // that may already be freed.
    clients_.push_back(std::unique_ptr<TThreadClient>(new TThreadClient(*this, ++next_id_, std::move(on_event))));
    // Wakes the thread so the new client's eventfd joins the poll set.
    WakeLocked();
    return *clients_.back();
}

size_t TThreadManager::ClientCount() const {
    std::lock_guard lock(lock_);
    return clients_.size();
}

void TThreadManager::WakeLocked() noexcept { SignalFd(wake_fd_); }

void TThreadManager::Wake() noexcept { SignalFd(wake_fd_); }

void TThreadManager::DropReleased() {
    std::lock_guard lock(lock_);
    // Walks from the back so an erase does not shift entries still to be checked. Erasing destroys
    // the client, which closes its eventfd.
    for (size_t i = clients_.size(); i-- > 0;)
        if (clients_[i]->released_) clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    dropped_.notify_all();
}

void TThreadManager::FailWait(int error_number) {
    std::string message =
        Format("%s: WaitForMultipleObjects failed: %s (%s)", ClassName(), platform::ErrorText(error_number), Name());
    platform::ReportInternalError(message);
    std::lock_guard lock(lock_);
    failure_ = std::move(message);
    // Wakes each Release waiter so it raises this message.
    dropped_.notify_all();
}

void TThreadManager::Execute() {
    struct Source {
        TThreadClient* client;
        bool watched;  // the watched descriptor, else the client's event
    };
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    while (!Terminated()) {
        // Entry 0 is always wake_fd_, with no client in sources[0]; sources runs parallel to fds,
        // index by index.
        fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
        sources.assign(1, Source{nullptr, false});
        {
            std::lock_guard lock(lock_);
            for (const auto& c : clients_) {
                if (c->released_ || c->paused_) continue;
                fds.push_back(pollfd{c->event_fd_, POLLIN, 0});
                sources.push_back(Source{c.get(), false});
                // A hung-up descriptor keeps reporting POLLHUP, so it stays out of the wait until
                // Watch re-arms it.
                if (c->watched_fd_ >= 0 && !c->hung_up_) {
                    fds.push_back(pollfd{c->watched_fd_, POLLIN, 0});
                    sources.push_back(Source{c.get(), true});
                }
            }
        }
        if (poll_(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;  // a signal arrived: wait again
            FailWait(errno);
            return;
        }
        // Cleared before the clients are served, so a wake-up during their callbacks leads to
        // another pass.
        if (fds[0].revents) ResetFd(wake_fd_);
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            // The pointer is still valid: clients are erased only by DropReleased, which runs on
            // this thread after the pass.
            TThreadClient& c = *sources[i].client;
            {
                // Paused or released since the wait began: leave the event for later.
                std::lock_guard lock(lock_);
                if (c.released_ || c.paused_) continue;
                if (sources[i].watched && (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) c.hung_up_ = true;
            }
            // Reset before the callback so a Signal during it starts a new pass. A watched
            // descriptor is not read here, so the callback must drain it.
            if (!sources[i].watched) ResetFd(c.event_fd_);
            if (!c.on_event_) continue;
            try {
                // Called without lock_, so the callback may call Watch, SetPaused or Release. A
                // client whose eventfd and watched descriptor are both ready is called twice in
                // one pass.
                c.on_event_(c);
            } catch (const std::exception& e) {
                // Reported and swallowed so one failing callback does not end the thread for the
                // other clients.
                platform::ReportInternalError(Name() + ": " + e.what());
            } catch (...) {
                platform::ReportInternalError(Name() + ": unknown exception");
            }
        }
        DropReleased();
    }
}

}  // namespace tarvik::runtime
