// The save and load sequencers of the module service.
#include "modules/module_sequencer.h"

#include <algorithm>
#include <ctime>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "modules/configuration_file.h"
#include "modules/configuration_ui.h"
#include "modules/firmware_status.h"
#include "modules/import_warnings.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "modules/tree_names.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"

namespace tarvik::modules {
namespace {

// The steps; a load may wait for the firmware to stop between reading and writing.
enum Step : int {
    // Begin starts at 1 because Finish puts step_ back to 0 when no operation runs. kOpenLog and
    // kPrepare are shared by save and load; from kChoose on, SaveStep and LoadStep each read the
    // later values their own way.
    kOpenLog = 1,
    kPrepare = 2,
    kChoose = 3,          // save: the selection; load: reading the file, the questions, the selection
    kPrepareItems = 4,    // load: kind 5 per item; save: kind 2 per item
    kWriteItems = 5,      // load: kind 3 per item; save: the file
    kFinishInterfaces = 6,
    kWaitForStop = 7,
    kEnd = 8,
};

constexpr const char* kStopFailed = "Import aborted!\rThe controller firmware could not be stopped!";

// localtime_r fills this zero-initialised local copy rather than a shared static struct.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Every dialog of the sequencer goes through the current UI's message box and returns the pressed
// button.
platform::TMsgDlgResult Box(platform::TMsgDlgKind kind, const std::string& text, platform::TMsgDlgButtons buttons) {
    return platform::CurrentUI().MessageBox(kind, text, buttons);
}

}  // namespace

// OnIdle drives the whole operation: each idle pass of the control runs Idle once. OnMessage
// copies every message into the log window while one is open, and into the debug log. Each status
// update sets stop_signal_, so the stop-wait task runs StopWaitStep again on every status change.
TModuleSequencer::TModuleSequencer(TModuleService& service)
    : service_(service), control_(&service), operation_(TModuleOperation::None) {
    control_.OnIdle = [this](devices::TExecuteControl&) { Idle(); };
    control_.OnMessage = [this](std::string_view text) {
        if (log_) log_->AddLine(text);
        debuglog::LogInfo(std::string(text));
    };
    status_client_.OnUpdate = [this](devices::TServiceClient&) { stop_signal_.SetState(true); };
}

// Interfaces still registered may be gone already (they unregister when their service stops):
// they are not touched here.
TModuleSequencer::~TModuleSequencer() { stop_task_.reset(); }

// A second Begin while an operation runs is ignored, and so is a None request. All per-operation
// state is reset here. The file name is taken now, so a running operation keeps it. Continue on
// the service lets the control leave the wait that Finish or an idle pass set, and Idle starts
// stepping.
void TModuleSequencer::Begin(TModuleOperation operation) {
    if (operation_ != TModuleOperation::None || operation == TModuleOperation::None) return;
    operation_ = operation;
    step_ = kOpenLog;
    success_ = false;
    early_ = false;
    failure_.clear();
    stop_needed_ = stop_failed_ = false;
    runs_.clear();
    items_.clear();
    file_ = service_.ConfigFileName();
    control_.Continue(&service_);
}

void TModuleSequencer::Message(const std::string& text) { control_.Message(text); }

void TModuleSequencer::LogWarning(const std::string& text) {
    debuglog::LogWarning(text);
    if (log_) log_->AddLine(text);
}

// Each pass does at most one thing, in this order: park the control when no operation runs, finish
// on a recorded failure, run one queued interface step, or advance the operation's step. Because
// of this, every queued run is done before the step moves on.
void TModuleSequencer::Idle() {
    if (operation_ == TModuleOperation::None) {
        if (!control_.Waiting()) control_.Wait(&service_);
        return;
    }
    // failure_ is set by RunNext's execute handler. It stays set until the next Begin, but Finish
    // sets operation_ to None, so the first branch catches later passes.
    if (!failure_.empty()) {
        // An interface's step failed: the operation ends as failed (the failure is logged).
        if (log_) log_->AddLine(failure_);
        if (operation_ == TModuleOperation::Load) WriteImportLog();
        return Finish(false);
    }
    if (!runs_.empty()) return RunNext();
    // kOpenLog opens the log window and kPrepare queues a Prepare run for every interface. Every
    // later step belongs to SaveStep or LoadStep.
    try {
        const bool save = operation_ == TModuleOperation::Save;
        if (step_ == kOpenLog) {
            log_ = CurrentConfigurationUI().OpenLogWindow(save ? "Save" : "Load");
            step_ = kPrepare;
        } else if (step_ == kPrepare) {
            QueueForInterfaces(TDataOperation::Prepare);
            step_ = kChoose;
        } else if (save) {
            SaveStep();
        } else {
            LoadStep();
        }
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
        if (log_) log_->AddLine(e.what());
        try {
            if (operation_ == TModuleOperation::Load) WriteImportLog();
        } catch (const std::exception& again) {
            debuglog::LogError(again.what());
        }
        Finish(false);
    }
}

// Runs are taken from the front, one per idle pass. A run whose interface has unregistered since
// it was queued is dropped, and the next pass goes on. The interface's Control is pointed at
// control_ so Finish can detach it. Kind, Item and Step are reset before each run.
void TModuleSequencer::RunNext() {
    const TRun run = runs_.front();
    runs_.pop_front();
    const auto& registered = service_.DataInterfaces();
    if (std::find(registered.begin(), registered.end(), run.data_interface) == registered.end()) return;
    control_.Kind = run.kind;
    control_.Item = run.item;
    control_.Step = 0;
    run.data_interface->Control = &control_;
    // The handler captures the interface for this run, so each Execute reaches the interface that
    // was current when it was queued. Its failure text becomes failure_, which Idle turns into a
    // failed finish.
    control_.OnExecute = [this, data_interface = run.data_interface](devices::TExecuteControl&) {
        try {
            data_interface->Execute(control_);
        } catch (const std::exception& e) {
            failure_ = e.what();
            throw;  // logged by the control's guarded step, which gives the wait up
        }
    };
    control_.Execute(&service_);
}

// Queues one run for each interface registered now, with no item.
void TModuleSequencer::QueueForInterfaces(TDataOperation kind) {
    for (TDataInterface* i : service_.DataInterfaces()) runs_.push_back({i, kind, nullptr});
}

// Queues one run for each item, sent to the interface found for the item's type name. An item
// whose type has no interface is logged as a warning and skipped, so the rest still run.
void TModuleSequencer::QueueForItems(TDataOperation kind) {
    for (const auto& item : items_) {
        const std::string type = item->Type();
        TDataInterface* data_interface = service_.FindDataInterface(type);
        if (!data_interface) {
            LogWarning(Format("no data interface found for type with name '%s'", type));
            continue;
        }
        runs_.push_back({data_interface, kind, item.get()});
    }
}

// The save goes kChoose (selection, or an early end), then kPrepareItems (a Save run per item),
// then kWriteItems (the file plus a Finish run per interface), then kEnd. It only succeeds when
// the file was written and nothing ended it early.
void TModuleSequencer::SaveStep() {
    switch (step_) {
        case kChoose: SelectForSave(); return;
        case kPrepareItems:
            QueueForItems(TDataOperation::Save);
            step_ = kWriteItems;
            return;
        case kWriteItems:
            WriteFile();
            QueueForInterfaces(TDataOperation::Finish);
            step_ = kEnd;
            return;
        default:
            service_.Provider().NotifyCurrentClient(&service_);
            Finish(success_ && !early_);
            return;
    }
}

// offered and origins are filled side by side, so offered[k] is item origins[k].index of
// origins[k].data_interface. An item counts as ticked unless its stored Selection entry is "FALSE"
// in any case. An index past the stored list is ticked too. Example: Selection {"FALSE"} with
// ItemCount 2 shows item 0 unticked and item 1 ticked.
void TModuleSequencer::SelectForSave() {
    struct TOrigin {
        TDataInterface* data_interface;
        int index;
    };
    std::vector<TSelectableItem> offered;
    std::vector<TOrigin> origins;
    for (TDataInterface* i : service_.DataInterfaces()) {
        for (int index = 0; index < i->ItemCount(); ++index) {
            TDataItem probe;
            i->DescribeItem(index, probe);
            const bool ticked = static_cast<size_t>(index) >= i->Selection.size() ||
                                !EqualsIgnoreCase(i->Selection[static_cast<size_t>(index)], "FALSE");
            offered.push_back({i->Name(), probe.Name(), ticked});
            origins.push_back({i, index});
        }
    }
    // Nothing to choose from: the file holds the controller's information alone.
    if (!offered.empty() && !CurrentConfigurationUI().SelectItems("Select the data to be exported.", offered)) {
        // A cancelled selection still goes through EndEarly, so every interface gets its Finish
        // run.
        Message("Export cancelled");
        return EndEarly();
    }
    for (TDataInterface* i : service_.DataInterfaces()) {
        std::vector<int> chosen;
        // Selection is rebuilt to ItemCount entries, all "FALSE" (a negative count gives none),
        // and then the chosen ones are set to "TRUE". The next save starts from this choice. Any
        // interface that refuses its chosen indices in MaySave ends the save early.
        i->Selection.assign(static_cast<size_t>(std::max(i->ItemCount(), 0)), "FALSE");
        for (size_t k = 0; k < offered.size(); ++k) {
            if (origins[k].data_interface != i || !offered[k].selected) continue;
            chosen.push_back(origins[k].index);
            if (static_cast<size_t>(origins[k].index) < i->Selection.size())
                i->Selection[static_cast<size_t>(origins[k].index)] = "TRUE";
        }
        if (!i->MaySave(chosen)) return EndEarly();
    }
    // Each chosen item is described again into a fresh TDataItem owned by items_, in the order it
    // was offered. The Save runs queued next point at these items.
    for (size_t k = 0; k < offered.size(); ++k) {
        if (!offered[k].selected) continue;
        auto item = std::make_unique<TDataItem>();
        origins[k].data_interface->DescribeItem(origins[k].index, *item);
        items_.push_back(std::move(item));
    }
    step_ = kPrepareItems;
}

// The file gets one tree entry per module (level and name) and the configuration info. Parameter
// values are looked up only when the device has a ParameterService; otherwise the lookup function
// stays empty. Each warning from building the info is logged.
void TModuleSequencer::WriteFile() {
    std::vector<TTreeEntry> trees;
    for (int i = 0; i < service_.ModuleCount(); ++i) trees.push_back({service_.Module(i).TreeLevel, service_.Module(i).TreeName});
    TParameterInfo parameters;
    if (devices::TDeviceService* p = service_.Device().FindService("ParameterService"))
        parameters = [p](const std::string& key) { return p->GetServiceInfo(key); };
    std::vector<std::string> warnings;
    script::Ref<script::TSLDictionary> info = BuildConfigurationInfo(trees, parameters, warnings);
    for (const std::string& w : warnings) LogWarning(w);
    std::vector<script::Ref<script::TSLDictionary>> items;
    // The items are handed over as references to the data the items_ entries own, which stay alive
    // until Finish clears items_.
    for (const auto& item : items_) items.emplace_back(&item->Data());
    try {
        WriteConfiguration(file_, *info, items);
        success_ = true;
        Message(Format("Configuration saved to %s", file_));
    } catch (const std::exception& e) {
        const std::string text = Format("couldn't save file '%s' (%s)", file_, e.what());
        debuglog::LogError(text);
        if (log_) log_->AddLine(text);
        success_ = false;
    }
}

// The load goes kChoose (read, questions, selection), then optionally kWaitForStop, then
// kPrepareItems (a PrepareLoad run per item), kWriteItems (a Load run per item), kFinishInterfaces
// (a Finish run per interface) and kEnd.
void TModuleSequencer::LoadStep() {
    switch (step_) {
        case kChoose:
            if (!ReadForLoad()) return EndEarly();
            // When a Parameters item was chosen while the firmware runs, the item runs wait until
            // the firmware has stopped.
            if (stop_needed_) return StartStopWait();
            step_ = kPrepareItems;
            return;
        // This is reached when StopWaitStep continues the control. A stop that did not happen
        // within the time ends the load early, with an error box.
        case kWaitForStop:
            EndStopWait();
            if (stop_failed_) {
                debuglog::LogError(kStopFailed);
                Box(platform::TMsgDlgKind::Error, kStopFailed, {platform::TMsgDlgButton::OK});
                return EndEarly();
            }
            step_ = kPrepareItems;
            return;
        case kPrepareItems:
            QueueForItems(TDataOperation::PrepareLoad);
            step_ = kWriteItems;
            return;
        case kWriteItems:
            QueueForItems(TDataOperation::Load);
            step_ = kFinishInterfaces;
            return;
        case kFinishInterfaces:
            // success_ is set before the Finish runs. A raise from one of them still ends the load
            // as failed through failure_.
            success_ = true;
            QueueForInterfaces(TDataOperation::Finish);
            step_ = kEnd;
            return;
        // The import log is written for every load that reaches kEnd, early or not. The success
        // report is only shown when the load was not cut short.
        default:
            service_.Provider().NotifyCurrentClient(&service_);
            WriteImportLog();
            if (!early_) Report();
            Finish(success_ && !early_);
            return;
    }
}

// The file's format version must equal kConfigurationVersion exactly. A newer file names its
// release and asks for an update when it has one; an older one is refused outright. Import
// warnings are cleared first, so the log and report cover only this load.
bool TModuleSequencer::ReadForLoad() {
    ImportWarnings().ClearWarnings();
    TConfigurationContent content;
    try {
        content = ReadConfiguration(file_);
    } catch (const std::exception& e) {
        const std::string text = Format("couldn't load file '%s' (%s)", file_, e.what());
        debuglog::LogError(text);
        if (log_) log_->AddLine(text);
        return false;
    }
    if (content.version > kConfigurationVersion) {
        const std::string text = content.release.empty()
                                     ? std::string("Import aborted!\rUnknown configuration format version!")
                                     : "Import aborted!\rThis configuration was set up with the software version: " +
                                           content.release + " and cannot be imported.\r" + UpdateText();
        Box(platform::TMsgDlgKind::Error, text, {platform::TMsgDlgButton::OK});
        return false;
    }
    if (content.version < kConfigurationVersion) {
        Box(platform::TMsgDlgKind::Error, "Import aborted!\rOld configuration format version!", {platform::TMsgDlgButton::OK});
        return false;
    }

    // The items this device can take.
    const bool online = service_.Device().Type() == devices::TDeviceType::Online;
    // Online devices check the online allow bit, offline and archive devices the offline one.
    const uint8_t device_bit = online ? kAllowOnline : kAllowOffline;
    struct TCandidate {
        std::unique_ptr<TDataItem> item;
        TDataInterface* data_interface;
        std::string tree;
    };
    std::vector<TCandidate> candidates;
    // An item is dropped silently when no interface handles its type or the interface does not
    // allow this kind of device. Only Parameters items carry a tree name, from
    // ParameterTreeData.TreeName; every other item has an empty one.
    for (const auto& dictionary : content.items) {
        auto item = std::make_unique<TDataItem>(*dictionary);
        TDataInterface* data_interface = service_.FindDataInterface(item->Type());
        if (!data_interface || !data_interface->Allows(device_bit)) continue;  // dropped
        std::string tree;
        if (EqualsIgnoreCase(item->Type(), "Parameters")) {
            const auto* data = script::TryCast<script::TSLDictionary>(dictionary->Find("ParameterTreeData"));
            const auto* name = data ? script::TryCast<script::TSLString>(data->Find("TreeName")) : nullptr;
            if (name) tree = name->Text();
        }
        candidates.push_back({std::move(item), data_interface, std::move(tree)});
    }

    // The source trees against the device's modules.
    std::vector<std::string> sources, compatible;
    bool newer = false;
    // Each distinct source tree is compared with every module's tree. It is compatible when any
    // module matches, and newer is set when any match reports newer. Example: trees A and B, where
    // only A matches a module, give sources {A, B} and compatible {A}.
    for (const TCandidate& c : candidates) {
        if (c.tree.empty() || std::find(sources.begin(), sources.end(), c.tree) != sources.end()) continue;
        sources.push_back(c.tree);
        bool is_compatible = false;
        for (int i = 0; i < service_.ModuleCount(); ++i) {
            const TTreeMatch match = CompareTreeNames(c.tree, service_.Module(i).TreeName);
            if (!match.compatible) continue;
            is_compatible = true;
            newer = newer || match.newer;
        }
        if (is_compatible) compatible.push_back(c.tree);
    }
    // Only parameter items from incompatible trees are dropped. Items without a tree name always
    // stay.
    std::erase_if(candidates, [&](const TCandidate& c) {
        return !c.tree.empty() && std::find(compatible.begin(), compatible.end(), c.tree) == compatible.end();
    });
    // Firmware newer than the source asks first, and any answer but Yes ends the load.
    if (newer) {
        const std::string text =
            LanguageText(online ? "ImportWarningNewerFirmwareOnline" : "ImportWarningNewerFirmwareOffline");
        if (Box(platform::TMsgDlgKind::Warning, text, {platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::No}) !=
            platform::TMsgDlgResult::Yes)
            return false;
    }
    // Shown when any tree was dropped or the firmware is newer. It lists the source, destination
    // and compatible trees, and only OK goes on.
    if (compatible.size() < sources.size() || newer) {
        std::string text = "This configuration was set up with the software version: " + content.release + "!\r\r";
        if (compatible.empty())
            text += "The parameter trees in the source system are not compatible with those in the destination system!\r"
                    "This configuration cannot be imported!\r" + UpdateText() + "\r\r";
        else
            text += "The parameter trees in the source system are not all compatible with those in the destination "
                    "system!\rOnly the compatible parameter trees can be imported! Continue?\r\r";
        text += "Source system parameter trees: \r";
        for (const std::string& s : sources) text += "   " + s + "\r";
        text += "\rDestination system parameter trees: \r";
        for (int i = 0; i < service_.ModuleCount(); ++i) text += "   " + service_.Module(i).TreeName + "\r";
        text += "\rCompatible parameter trees: \r";
        for (const std::string& s : compatible) text += "   " + s + "\r";
        if (Box(platform::TMsgDlgKind::Confirmation, text, {platform::TMsgDlgButton::OK, platform::TMsgDlgButton::Cancel}) !=
            platform::TMsgDlgResult::OK)
            return false;
    }

    // offered runs parallel to candidates and starts with every item ticked.
    std::vector<TSelectableItem> offered;
    for (const TCandidate& c : candidates) offered.push_back({c.data_interface->Name(), c.item->Name(), true});
    if (!offered.empty() && !CurrentConfigurationUI().SelectItems("Select the data to be imported.", offered)) {
        Message("Import cancelled");
        return false;
    }
    // The stop question is asked at most once, at the first chosen Parameters item, and only when
    // a status service exists and reports running. Anything but Yes ends the load. Yes only marks
    // the stop as needed; the stop itself starts in LoadStep.
    TFirmwareStatus* status = service_.FirmwareStatus();
    bool asked = false;
    for (size_t k = 0; k < candidates.size(); ++k) {
        if (!offered[k].selected) continue;
        if (!asked && EqualsIgnoreCase(candidates[k].item->Type(), "Parameters") && status && status->IsRunning()) {
            asked = true;
            if (Box(platform::TMsgDlgKind::Confirmation, LanguageText("StopBeforeDownload"),
                    {platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::Cancel}) != platform::TMsgDlgResult::Yes)
                return false;
            stop_needed_ = true;
        }
        items_.push_back(std::move(candidates[k].item));
    }
    return true;
}

// Without a status service there is nothing to wait for, and the load goes straight to the item
// runs. Otherwise the deadline is now plus kStopTimeoutMs. The status client is connected before
// the stop request so no change is missed. The control then waits on stop_signal_, which is set
// once so the task's first pass checks at once.
void TModuleSequencer::StartStopWait() {
    TFirmwareStatus* status = service_.FirmwareStatus();
    if (!status) {
        step_ = kPrepareItems;
        return;
    }
    step_ = kWaitForStop;
    stop_waiting_ = true;
    stop_failed_ = false;
    stop_deadline_ = platform::Clock::Current().NowMs() + kStopTimeoutMs;
    status_client_.Connect(status->StatusProvider());
    Message("Stopping the controller firmware");
    status->StopFirmware();
    control_.Wait(&stop_signal_);
    stop_signal_.SetState(true);
    stop_task_ = std::make_unique<runtime::TMxTask>();
    stop_task_->OnExecute = [this](runtime::TMxTask& task) { StopWaitStep(task); };
    stop_task_->Start();
}

// Runs whenever the status changes and when the time is up: the firmware stopped, the
// connection was lost, or 10 s went by.
void TModuleSequencer::StopWaitStep(runtime::TMxTask& task) {
    // A task still running after the wait ended (EndStopWait or Finish) just terminates.
    if (!stop_waiting_) return task.Terminate();
    TFirmwareStatus* status = service_.FirmwareStatus();
    talk::TBasicTalkService* talk = service_.Talk();
    const uint64_t now = platform::Clock::Current().NowMs();
    const bool stopped = status && status->IsStopped();
    // Lost covers a missing status service, a lost status connection, a Talk service gone offline
    // and the deadline passing. Only an observed stop counts as success.
    const bool lost = !status || status->ConnectionLost() || (talk && !talk->Online()) || now >= stop_deadline_;
    if (stopped || lost) {
        stop_waiting_ = false;
        stop_failed_ = !stopped;
        // Continuing the control from stop_signal_ makes the next idle pass run kWaitForStop.
        control_.Continue(&stop_signal_);
        return task.Terminate();
    }
    // Otherwise it waits for the next status change or for the time left. Example: 3000 ms after
    // the start, with a 10000 ms timeout, it waits at most 7000 ms.
    stop_signal_.SetState(false);
    stop_signal_.Wait(task, static_cast<int32_t>(stop_deadline_ - now));
}

// Can be called in any state: the client is only disconnected when it is connected.
void TModuleSequencer::EndStopWait() {
    if (status_client_.IsConnected()) status_client_.Disconnect();
    stop_waiting_ = false;
}

// Pending runs are dropped, and each interface still gets a Finish run. Jumping to kEnd makes the
// next passes end the operation as failed, without the success report.
void TModuleSequencer::EndEarly() {
    early_ = true;
    success_ = false;
    runs_.clear();
    QueueForInterfaces(TDataOperation::Finish);
    step_ = kEnd;
}

void TModuleSequencer::WriteImportLog() {
    TImportWarnings& warnings = ImportWarnings();
    warnings.SetConfigFileName(file_);
    const TModuleEnvironment& e = ModuleEnvironment();
    // The same local time names the log file and goes into the log.
    const std::tm now = LocalNow();
    try {
        // Only where the start-up said: never below a program directory that may be a source tree.
        if (e.LogDir.empty()) throw Exception("The import log was not written: no folder for logs is known");
        warnings.WriteLog(e.LogDir + TImportWarnings::AutomaticLogName(now), now);
    } catch (const std::exception& ex) {
        // Shown; the load's report follows all the same.
        debuglog::LogError(ex.what());
        Box(platform::TMsgDlgKind::Error, ex.what(), {platform::TMsgDlgButton::OK});
    }
}

// With no warnings, a plain success box is shown. Otherwise the report names the log file written
// just before and offers to show it.
void TModuleSequencer::Report() {
    TImportWarnings& warnings = ImportWarnings();
    if (warnings.WarningCount() == 0) {
        Box(platform::TMsgDlgKind::Information, LanguageText("ImportSuccessfully"), {platform::TMsgDlgButton::OK});
        return;
    }
    CurrentConfigurationUI().ReportWarnings(
        LanguageText("ImportSuccessfullyWithWarnings", {FileNameOf(warnings.LogFileName())}),
        LanguageText("ShowLogFile"), warnings);
}

// The stop wait and its task go first, so no StopWaitStep runs after this. Interfaces still
// pointing at control_ are detached, the control is parked on the service again, and the provider
// gets an update pair before the completion is called.
void TModuleSequencer::Finish(bool success) {
    EndStopWait();
    stop_task_.reset();
    runs_.clear();
    items_.clear();
    for (TDataInterface* i : service_.DataInterfaces())
        if (i->Control == &control_) i->Control = nullptr;
    operation_ = TModuleOperation::None;
    step_ = 0;
    control_.OnExecute = nullptr;
    if (!control_.Waiting()) control_.Wait(&service_);
    service_.Provider().BeginUpdate();
    service_.Provider().EndOfUpdate();
    // The completion is moved out before it is called, so it may set a new completion or begin
    // another operation without that being cleared here.
    auto done = std::move(completion_);
    completion_ = nullptr;
    if (done) done(service_, success);
}

}  // namespace tarvik::modules
