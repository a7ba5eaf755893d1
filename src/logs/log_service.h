// TLogService: the protocol core the errors and messages services share. It learns where the
// controller keeps its log (custom pattern 4: [0x01] entry size, [0x02] ring, [0x03] pointer and
// count), reads the ring through the reader script "MsgReader.sct", takes the new entries over,
// and while its provider has clients polls the controller's running time (6080, 6081).
//
// Invariant: every change of the list or the time happens inside one BeginUpdate/EndOfUpdate
// bracket of the provider, and a failure closes only the bracket its step opened; whatever a step
// meets (a pattern status, a short answer, the script's failure) ends the read with a reason kept
// as the last result, and the task goes on at state 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_service.h"
#include "devices/model.h"
#include "devices/service.h"
#include "logs/log_entries.h"
#include "logs/log_geometry.h"
#include "logs/log_sources.h"
#include "runtime/observer.h"
#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::scripttasks {
class TScriptTask;
}
namespace tarvik::talk {
class TCustomPattern;
class TTalkActor;
}  // namespace tarvik::talk

namespace tarvik::logs {

inline constexpr uint8_t kLogPattern = 4;
inline constexpr const char* kReaderScript = "archive://Archives\\Messages\\MsgReader.sct";
// Why a read of a device without its controller ends at once.
inline constexpr const char* kDeviceOffline = "Device is offline";

class TLogService : public devices::TDeviceService {
public:
    enum : uint8_t {
        kIdle = 0, kAskEntrySize = 1, kAskArea = 2, kAskPointer = 3, kRunReader = 4, kAskNewPointer = 5,
        kAskTime = 6, kPause = 7
    };
    enum : uint8_t { kListChanged = 1, kTimeChanged = 2 };

    TLogService(devices::TDevice& device, script::TSLDictionary& profile, TLogKind kind);
    ~TLogService() override;

    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override;
    void ChangeToOffline(bool& pending) override;

    int SourceCount() const noexcept { return static_cast<int>(sources_.size()); }
    // Raises "<class>.SourceAtIndex: Index out of bound.".
    const TLogSource& Source(int index) const;
    const std::vector<TLogSource>& Sources() const noexcept { return sources_; }

    // Starts a read of an online device's log; during one, the next follows it. False offline.
    bool Read();
    // Empties the list unless a read runs or waits to (the time poll does not count); false then.
    bool Clear();
    bool Busy() const noexcept { return state_ >= kAskPointer && state_ <= kAskNewPointer; }
    // Reads ended so far, and the last one's result: "" or the reason it failed.
    uint64_t ReadsDone() const noexcept { return reads_done_; }
    // The ReadsDone() count once a read asked for now has ended: a read under way ends first.
    uint64_t EndOfNextRead() const noexcept { return reads_done_ + (Busy() ? 2 : 1); }
    const std::string& LastResult() const noexcept { return last_result_; }
    // Notified at the end of each read, failed or not (an export waiting for one goes on).
    runtime::TObservable<> ReadEnded;

    // Notified after each poll of the controller's time, read or not.
    runtime::TObservable<> TimePolled;
    // The controller's running time, "" when unknown or without clients.
    const std::string& ControllerTime() const noexcept { return time_text_; }
    uint8_t ProtocolState() const noexcept { return state_; }
    uint8_t ChangeFlags() const noexcept { return change_flags_; }
    const TLogGeometry& Geometry() const noexcept { return geometry_; }
    bool Online() const;
    TLogKind Kind() const noexcept { return kind_; }
    // The list's text as "Save Errors" or "Save Messages" writes it; SaveText writes it whole to
    // `path` or raises and leaves the file as it was.
    virtual std::string ListText() const = 0;
    void SaveText(const std::string& path) const;
    devices::TServiceProvider& Provider() noexcept { return provider_; }
    devices::TModelItem& TreeNode() noexcept { return node_; }

protected:
    // The kind's own part: take the entries from `skip` on into the list (answers how many were
    // added) and empty the list.
    virtual size_t TakeOver(const std::vector<TRawEntry>& entries, size_t skip) = 0;
    virtual void ClearList() = 0;
    // "Errors service" or "Messages service", as start failures name it.
    virtual const char* ServiceWords() const = 0;
    // Called when the service stops, so the kind can unregister its data interface.
    virtual void Started() {}
    virtual void Stopping() {}
    // Runs a change of the list made outside a read (an import) inside the provider's bracket,
    // with the list's change flag set, so the clients take the new list.
    void ChangeList(const std::function<void()>& change);

private:
    void Work(runtime::TMxTask& task);
    void Step();
    void Wake() { signal_.SetState(true); }
    void Send(uint8_t command);
    void Answered();
    void HandleAnswer(const std::string& result);
    void RunReader();
    void ReaderFinished();
    void AskTime();
    void TimeRead(bool ok);
    // Ends the current step: the reason logged and kept, the bracket the step opened closed.
    void FailStep(const std::string& reason);
    void EndRead(const std::string& result);
    void OpenBracket();
    void CloseBracket(uint8_t flags);
    void Halt();
    void DropTalk();

    TLogKind kind_;
    std::vector<TLogSource> sources_;
    std::vector<script::Ref<script::TSLDictionary>> descriptions_;  // keep the sources' arrays alive
    TLogGeometry geometry_;
    uint32_t new_pointer_ = 0;
    std::vector<TRawEntry> entries_;
    uint8_t state_ = kIdle;
    uint8_t sent_state_ = kIdle;
    uint8_t change_flags_ = 0;
    bool read_pending_ = false;
    bool request_pending_ = false;
    bool bracket_open_ = false;
    bool start_running_ = false;
    bool node_shown_ = false;
    uint64_t reads_done_ = 0;
    std::string last_result_;
    std::string time_text_;
    devices::TModelItem node_;
    devices::TServiceProvider provider_;
    std::unique_ptr<talk::TCustomPattern> pattern_;
    std::unique_ptr<talk::TTalkActor> actor_;
    std::unique_ptr<scripttasks::TScriptTask> reader_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: stops first
};

}  // namespace tarvik::logs
