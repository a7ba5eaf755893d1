// TDebugManager: the process-wide debug log. Producers attach to numbered channels (1..8) and
// write (id, text) lines through the channel's writer; lines that the filter list allows are
// appended to the debug window's text area as "[XXXX] text", and dropped while no window is
// attached. LogInfo, LogWarning and LogError write through the current manager.
//
// Threads: the manager, its filters, registrations and the text area belong to the thread that
// created it (the main thread). A line written on another thread is handed over through a locked
// queue of at most PendingLimit() lines (beyond it the oldest are dropped and a counted
// "***WARNING: N lines dropped" line takes their place) and appended when the main thread
// calls DeliverPending. The poster asks the main loop for that call once per batch; the text
// area is never touched from another thread. Writing never throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "debuglog/debug_filter.h"

namespace tarvik::debuglog {

// Where the debug window keeps its lines.
class TDebugTextArea {
public:
    virtual ~TDebugTextArea() = default;
    // Appends one line; false when the area is full and the line was not added.
    virtual bool Append(std::string_view line) = 0;
    // Removes the oldest line; false when there is none.
    virtual bool DropOldestLine() = 0;
};

// A channel's writer: writes (id, text) through the manager. Cheap to copy; callable from any
// thread while the manager exists.
class TDebugWriter {
public:
    TDebugWriter() = default;
    void operator()(uint16_t id, std::string_view text) const;
    int Channel() const noexcept { return channel_; }

private:
    friend class TDebugManager;
    TDebugWriter(class TDebugManager* manager, int channel) : manager_(manager), channel_(channel) {}
    class TDebugManager* manager_ = nullptr;
    int channel_ = 0;
};

// A registration's callback: receives the channel's writer when the channel opens.
using TDebugCallback = std::function<void(const TDebugWriter&)>;

class TDebugManager {
public:
    static constexpr int kChannelCount = 8;

    // Becomes the current manager and the sink of platform::ReportInternalError.
    TDebugManager();
    // Gives both roles back. Threads that log must have stopped.
    ~TDebugManager();
    TDebugManager(const TDebugManager&) = delete;
    TDebugManager& operator=(const TDebugManager&) = delete;

    // Channels outside 1..8 are ignored. An open channel calls the callback at once.
    void Register(int channel, TDebugCallback callback);
    // Channels outside 1..8 are ignored. Marks the channel open and calls its callbacks in
    // registration order. A channel stays open.
    void Open(int channel);
    bool IsOpen(int channel) const noexcept;
    TDebugWriter Writer(int channel) { return TDebugWriter(this, channel); }

    // Writes a line (any thread); see the header paragraph.
    void WriteLine(uint16_t id, std::string_view text) noexcept;

    // The debug window attaches its text area when shown and detaches it (nullptr) when closed.
    // Lines still queued from other threads go to the area attached when they are delivered.
    void SetTextArea(TDebugTextArea* area) noexcept;
    TDebugTextArea* GetTextArea() const noexcept { return area_; }

    // Appends the lines handed over by other threads, in the order they were written.
    void DeliverPending() noexcept;
    // Runs an action on the manager's thread at the main loop's next turn: the main loop's Post.
    using TPoster = std::function<void(std::function<void()> action)>;
    // Connects the hand-over to the main loop, so that lines of other threads arrive by
    // themselves: the first line queued after a delivery posts one action that delivers the
    // waiting lines. The poster is called on the writing thread under the hand-over lock, so
    // after SetPoster(nullptr) returns it is not called any more; disconnect before the loop
    // goes (the destructor does so too). Without a poster the lines wait for DeliverPending.
    void SetPoster(TPoster poster);
    // The bound of the hand-over queue, in lines (at least 1).
    static constexpr size_t kDefaultPendingLimit = 10000;
    void SetPendingLimit(size_t lines);
    size_t PendingLimit() const;

    std::vector<TDebugFilter>& Filters() noexcept { return filters_; }

private:
    void Deliver(uint16_t id, std::string_view text) noexcept;

    const std::thread::id owner_;
    std::vector<TDebugFilter> filters_;
    std::vector<std::pair<int, TDebugCallback>> registrations_;
    bool open_[kChannelCount] = {};
    TDebugTextArea* area_ = nullptr;
    std::atomic<bool> has_area_{false};

    // The hand-over, guarded by pending_lock_.
    mutable std::mutex pending_lock_;
    std::deque<std::pair<uint16_t, std::string>> pending_;
    size_t pending_limit_ = kDefaultPendingLimit;
    uint64_t dropped_ = 0;          // oldest lines dropped since the last delivery
    bool delivery_posted_ = false;  // an action posted by the last line queued has not run yet
    TPoster poster_;
};

// The current manager, or nullptr while none exists.
TDebugManager* CurrentDebugManager() noexcept;

// The three levels: ids 0, 1 and 2, texts prefixed "***INFO: ", "***WARNING: ", "***ERROR: ".
// Nothing happens while no manager exists. Any thread; never throw.
void LogInfo(std::string_view text) noexcept;
void LogWarning(std::string_view text) noexcept;
void LogError(std::string_view text) noexcept;

}  // namespace tarvik::debuglog
