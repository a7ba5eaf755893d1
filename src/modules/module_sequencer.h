// TModuleSequencer: the module service's save and load operations, one step per run of its
// execute control while the control is idle; each data interface step in between runs as the
// control's execution. Also the bounded wait for the firmware to stop before a load writes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/service.h"
#include "modules/data_interface.h"
#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::modules {

class TModuleService;
class TLogWindow;
enum class TModuleOperation : uint8_t;

class TModuleSequencer {
public:
    static constexpr uint32_t kStopTimeoutMs = 10000;

    explicit TModuleSequencer(TModuleService& service);
    ~TModuleSequencer();
    TModuleSequencer(const TModuleSequencer&) = delete;
    TModuleSequencer& operator=(const TModuleSequencer&) = delete;

    // Nothing while an operation runs.
    void Begin(TModuleOperation operation);
    TModuleOperation Operation() const noexcept { return operation_; }
    void SetCompletion(std::function<void(TModuleService&, bool)> done) { completion_ = std::move(done); }

private:
    struct TRun {
        TDataInterface* data_interface;
        TDataOperation kind;
        TDataItem* item;
    };
    struct TOwnedItem {
        std::unique_ptr<TDataItem> item;
    };

    void Idle();
    void SaveStep();
    void LoadStep();
    void SelectForSave();
    void WriteFile();
    // Answers false when the load ends here.
    bool ReadForLoad();
    void QueueForInterfaces(TDataOperation kind);
    void QueueForItems(TDataOperation kind);
    void RunNext();
    void Message(const std::string& text);
    void LogWarning(const std::string& text);
    // Ends the operation: a load runs its interfaces' finish step and writes the import log first.
    void EndEarly();
    void Finish(bool success);
    void WriteImportLog();
    void Report();
    void StartStopWait();
    void StopWaitStep(runtime::TMxTask& task);
    void EndStopWait();

    TModuleService& service_;
    TDataControl control_;
    TModuleOperation operation_;
    int step_ = 0;
    bool success_ = false;
    bool early_ = false;
    bool finishing_ = false;
    std::string failure_;
    std::string file_;
    std::deque<TRun> runs_;
    std::vector<std::unique_ptr<TDataItem>> items_;
    std::unique_ptr<TLogWindow> log_;
    std::function<void(TModuleService&, bool)> completion_;

    // The wait for the firmware to stop.
    bool stop_needed_ = false;
    bool stop_waiting_ = false;
    bool stop_failed_ = false;
    uint64_t stop_deadline_ = 0;
    devices::TServiceClient status_client_;
    runtime::TMxSignal stop_signal_;
    std::unique_ptr<runtime::TMxTask> stop_task_;
};

}  // namespace tarvik::modules
