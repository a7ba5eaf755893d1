// The debug manager: registrations, channels, the filter decision and the thread hand-over.
#include "debuglog/debug_manager.h"

#include "platform/diagnostics.h"
#include "platform/text_format.h"

namespace tarvik::debuglog {
namespace {

std::atomic<TDebugManager*> g_current{nullptr};

bool ValidChannel(int channel) noexcept { return channel >= 1 && channel <= TDebugManager::kChannelCount; }

void InternalErrorSink(std::string_view text, void*) { LogError(text); }

void LogWith(uint16_t id, std::string_view prefix, std::string_view text) noexcept {
    TDebugManager* manager = g_current.load(std::memory_order_acquire);
    if (!manager) return;
    try {
        std::string line(prefix);
        line += text;
        manager->WriteLine(id, line);
    } catch (...) {
        // Out of memory while logging: the line is lost, the caller goes on.
    }
}

}  // namespace

void TDebugWriter::operator()(uint16_t id, std::string_view text) const {
    if (manager_) manager_->WriteLine(id, text);
}

TDebugManager::TDebugManager() : owner_(std::this_thread::get_id()), filters_(DefaultDebugFilters()) {
    g_current.store(this, std::memory_order_release);
    platform::SetDiagnosticSink(&InternalErrorSink, nullptr);
}

TDebugManager::~TDebugManager() {
    SetPoster(nullptr);
    TDebugManager* self = this;
    if (g_current.compare_exchange_strong(self, nullptr)) platform::SetDiagnosticSink(nullptr, nullptr);
}

void TDebugManager::Register(int channel, TDebugCallback callback) {
    if (!ValidChannel(channel) || !callback) return;
    registrations_.emplace_back(channel, callback);
    if (open_[channel - 1]) callback(Writer(channel));
}

void TDebugManager::Open(int channel) {
    if (!ValidChannel(channel)) return;
    open_[channel - 1] = true;
    // A callback may register further ones: walk by index over what exists now.
    const size_t count = registrations_.size();
    for (size_t i = 0; i < count; ++i)
        if (registrations_[i].first == channel) {
            TDebugCallback callback = registrations_[i].second;
            callback(Writer(channel));
        }
}

bool TDebugManager::IsOpen(int channel) const noexcept { return ValidChannel(channel) && open_[channel - 1]; }

void TDebugManager::WriteLine(uint16_t id, std::string_view text) noexcept {
    if (!has_area_.load(std::memory_order_acquire)) return;
    if (std::this_thread::get_id() == owner_) {
        // Lines queued earlier by other threads go first, so the window keeps the order.
        DeliverPending();
        Deliver(id, text);
        return;
    }
    try {
        std::lock_guard lock(pending_lock_);
        if (pending_.size() >= pending_limit_) {
            pending_.pop_front();
            ++dropped_;
        }
        pending_.emplace_back(id, std::string(text));
        if (poster_ && !delivery_posted_) {
            // Posted actions may run after the manager is gone: they ask for the current one.
            poster_([] {
                if (TDebugManager* current = CurrentDebugManager()) current->DeliverPending();
            });
            delivery_posted_ = true;
        }
    } catch (...) {
        // Out of memory: the line is lost; a posted delivery, if any, brings the others.
    }
}

void TDebugManager::SetTextArea(TDebugTextArea* area) noexcept {
    area_ = area;
    has_area_.store(area != nullptr, std::memory_order_release);
}

void TDebugManager::DeliverPending() noexcept {
    std::deque<std::pair<uint16_t, std::string>> lines;
    uint64_t dropped;
    {
        std::lock_guard lock(pending_lock_);
        lines.swap(pending_);
        dropped = dropped_;
        dropped_ = 0;
        delivery_posted_ = false;
    }
    // The dropped lines were the oldest: the count stands where they would have been.
    if (dropped > 0) {
        try {
            Deliver(1, Format("***WARNING: %d lines dropped", dropped));
        } catch (...) {
        }
    }
    for (const auto& [id, text] : lines) Deliver(id, text);
}

void TDebugManager::SetPoster(TPoster poster) {
    std::lock_guard lock(pending_lock_);
    poster_ = std::move(poster);
    // Lines already waiting are brought by the next delivery this poster asks for.
    delivery_posted_ = false;
}

void TDebugManager::SetPendingLimit(size_t lines) {
    std::lock_guard lock(pending_lock_);
    pending_limit_ = lines > 0 ? lines : 1;
}

size_t TDebugManager::PendingLimit() const {
    std::lock_guard lock(pending_lock_);
    return pending_limit_;
}

void TDebugManager::Deliver(uint16_t id, std::string_view text) noexcept {
    if (!area_ || DecideFilter(filters_, id) != TDebugFilterAction::Allow) return;
    try {
        const std::string line = FormatDebugLine(id, text);
        // A full area loses its oldest lines, not all of them; a line longer than the whole
        // area is dropped once nothing is left to remove.
        while (!area_->Append(line))
            if (!area_->DropOldestLine()) return;
    } catch (...) {
    }
}

TDebugManager* CurrentDebugManager() noexcept { return g_current.load(std::memory_order_acquire); }

void LogInfo(std::string_view text) noexcept { LogWith(0, "***INFO: ", text); }
void LogWarning(std::string_view text) noexcept { LogWith(1, "***WARNING: ", text); }
void LogError(std::string_view text) noexcept { LogWith(2, "***ERROR: ", text); }

}  // namespace tarvik::debuglog
