// The debug manager: registrations, channels, the filter decision and the thread hand-over.
#include "debuglog/debug_manager.h"

#include "platform/diagnostics.h"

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
    std::function<void()> wake_up;
    try {
        std::lock_guard lock(pending_lock_);
        pending_.emplace_back(id, std::string(text));
        wake_up = wake_up_;
    } catch (...) {
        return;  // out of memory: the line is lost
    }
    if (wake_up) {
        try {
            wake_up();
        } catch (...) {
        }
    }
}

void TDebugManager::SetTextArea(TDebugTextArea* area) noexcept {
    area_ = area;
    has_area_.store(area != nullptr, std::memory_order_release);
}

void TDebugManager::DeliverPending() noexcept {
    std::vector<std::pair<uint16_t, std::string>> lines;
    {
        std::lock_guard lock(pending_lock_);
        lines.swap(pending_);
    }
    for (const auto& [id, text] : lines) Deliver(id, text);
}

void TDebugManager::SetWakeUp(std::function<void()> wake_up) {
    std::lock_guard lock(pending_lock_);
    wake_up_ = std::move(wake_up);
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
