// The parameter service: its start, the start sequence on its own client, stop, lookups, the
// service information and what the parameters ask of their owner.
#include "params/parameter_service.h"

#include <charconv>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "modules/firmware_status.h"
#include "modules/module_service.h"
#include "params/parameter_data_interface.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "script/storage/storage_manager.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"
#include "talk/talk_actor.h"
#include "talk/talk_patterns.h"
#include "units/unit_manager.h"
#include "units/unit_service.h"

namespace tarvik::params {

using devices::TServiceState;

namespace {

// INT32_MAX, the largest int32_t; the start steps pass it to client.Wait so the own client waits
// until Continue is called.
constexpr int32_t kWaitForever = 0x7FFFFFFF;

// An empty caption when the profile has no "Caption" entry or the entry is not a string.
std::string ProfileCaption(const script::TSLDictionary& profile) {
    const auto* caption = script::TryCast<script::TSLString>(profile.Find("Caption"));
    return caption ? caption->Text() : std::string();
}

// False unless "Visible" is present and is a boolean holding true.
bool ProfileVisible(const script::TSLDictionary& profile) {
    const auto* visible = script::TryCast<script::TSLBoolean>(profile.Find("Visible"));
    return visible && visible->Value();
}

// The UPID after "<prefix>:" of a GetInfo name; false when the name is another one.
bool InfoUPID(const std::string& name, std::string_view prefix, bool& parsed, int32_t& upid) {
    // The size check keeps name[prefix.size()] in range; the prefix is matched case-insensitively.
    // For "parametertext:4711" it answers true with parsed true and upid 4711. For
    // "ParameterText:" or "ParameterText:12x" it answers true with parsed false, so GetInfo
    // handles the name but gives an empty value.
    if (name.size() <= prefix.size() || name[prefix.size()] != ':' || !EqualsIgnoreCase(name.substr(0, prefix.size()), prefix))
        return false;
    const char* first = name.data() + prefix.size() + 1;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, upid);
    parsed = ec == std::errc() && end == last;
    return true;
}

}  // namespace

TParameterService::TParameterService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile),
      provider_(this),
      root_(*this, ProfileCaption(profile)),
      root_visible_(ProfileVisible(profile)) {
    // Each serve of the own client runs the next step of the start sequence, chosen by
    // start_step_.
    own_client_.OnServe = [this](devices::TServiceClient& client) { StartStep(client); };
    // A notification from a procedure only lets the own client go on to its next serve.
    own_client_.OnNotify = [](devices::TServiceClient& client, devices::TDeviceService*) { client.Continue(); };
    own_client_.Connect(provider_);
    data_interface_ = std::make_unique<TParameterDataInterface>(*this);
    if (root_visible_) {
        // root_shown_ records the showing so that Stop and Kill hide the node only once.
        root_.ShowNodeUnder(Device().Node());
        root_shown_ = true;
    }
}

TParameterService::~TParameterService() {
    // This runs before data_interface_ is reset, because unregistering uses the interface.
    UnregisterDataInterface();
    data_interface_.reset();
    own_client_.Disconnect();
    ForgetTalk();
    ClearTree();
    root_.HideNode();
}

void TParameterService::Initialize() {}

void TParameterService::ForgetTalk() {
    if (actor_) {
        actor_->OnDone = nullptr;
        // An answer may still be on its way: the client keeps the actor until it came.
        if (talk::TalkClientExists()) talk::CurrentTalkClient().RetireActor(std::move(actor_));
        // This leaves actor_ empty whether or not the Talk client took it. With no Talk client,
        // the actor is destroyed here.
        actor_.reset();
    }
    // The patterns are fetched again from the Talk service by the next Start from Stopped.
    read_pattern_ = nullptr;
    write_pattern_ = nullptr;
}

talk::TBasicTalkService* TParameterService::TalkService() const {
    return talk::FindTalkService(Device());
}

units::TUnitService* TParameterService::UnitService() const {
    // nullptr when the service found is not a TUnitService.
    return dynamic_cast<units::TUnitService*>(Device().FindService("UnitService"));
}

modules::TFirmwareStatus* TParameterService::FirmwareStatus() const {
    return dynamic_cast<modules::TFirmwareStatus*>(Device().FindService("StatusService"));
}

// The type is read on every call, so a change of device type affects the next procedure.
bool TParameterService::Online() const { return Device().Type() == devices::TDeviceType::Online; }

// Start can be called repeatedly. From Stopped it checks the profile and the device type and moves
// to Starting. While in Starting it waits until the required services have started, then launches
// the start sequence. pending is set to true while the sequence is unfinished.
void TParameterService::Start(bool& pending) {
    if (State() == TServiceState::Stopped) {
        // A missing service is a fault of the profile: logged, and this service stays in error.
        if (!RequiredServicesExist({"ModuleService", "UnitService", "TalkService"})) return;
        const devices::TDeviceType type = Device().Type();
        // Only online, offline and archive devices are accepted.
        if (type != devices::TDeviceType::Online && type != devices::TDeviceType::Offline &&
            type != devices::TDeviceType::Archive) {
            debuglog::LogError("couldn't start parameter service: unknown device type");
            SetState(TServiceState::Error);
            return;
        }
        talk::TBasicTalkService* talk = TalkService();
        if (!talk) {
            debuglog::LogError(Format("Service %s requires the service TalkService, which device '%s' does not have", Name(),
                                      Device().Name()));
            SetState(TServiceState::Error);
            return;
        }
        read_pattern_ = &talk->GetParWithUPID();
        write_pattern_ = &talk->SetParWithUPID();
        SetState(TServiceState::Starting);
    }
    // Reached after an error, or when the service is already started.
    if (State() != TServiceState::Starting) return;
    // A sequence is already under way, so this call only reports that the start is still pending.
    if (sequence_running_) {
        pending = true;
        return;
    }
    // Until the module, unit and Talk services have started, this returns and the state stays
    // Starting.
    if (!RequiredServicesStarted({"ModuleService", "UnitService", "TalkService"})) return;
    RegisterDataInterface();
    // An actor is made only for an online device and only once; an offline device runs without
    // one.
    if (!actor_ && Online()) actor_ = talk::CurrentTalkClient().NewActor();
    sequence_running_ = true;
    start_step_ = 1;
    // Request makes the provider serve the own client, which calls StartStep for step 1.
    own_client_.Request();
    pending = true;
}

void TParameterService::StartStep(devices::TServiceClient& client) {
    try {
        // Each case advances start_step_ before doing its work, so the next serve runs the
        // following step even if the work continues the client at once. After step 4, step 0
        // releases the client.
        switch (start_step_) {
            case 1:
                start_step_ = 2;
                RunConnectionScript(client);
                return;
            case 2:
                start_step_ = 3;
                // The wait comes before Run because Run calls its completion, which continues the
                // client, at once when no script is queued.
                client.Wait(kWaitForever);
                BuildTree();
                scripts_.Run([&client] { client.Continue(); });
                return;
            case 3:
                start_step_ = 4;
                client.Wait(kWaitForever);
                LoadPreloadParameters();
                return;
            case 4:
                start_step_ = 0;
                sequence_running_ = false;
                CheckStartReads();
                SetState(TServiceState::Started);
                return;
            default:
                client.UpdateRequest();
                client.Release();
                return;
        }
    } catch (const std::exception& e) {
        // The start cannot go on: the service is in error and the device is told.
        start_step_ = 0;
        sequence_running_ = false;
        procedure_ = TParameterProcedure::Idle;
        // The client is released only if it still holds its request.
        if (client.Pending()) client.Release();
        Fail(e.what());
    }
}

// The device name is encoded by the storage manager, then put into a block that defines DeviceName
// and connects new ParameterService and UnitService script objects to it.
std::string ConnectionScript(const std::string& device_name) {
    // The name as the notation writes a string: quoted, "'" and "@" escaped.
    std::string name = script::CurrentStorageManager().EncodeToString(script::New<script::TSLString>(device_name).get());
    while (!name.empty() && name.back() == ' ') name.pop_back();  // the encoder's separator
    return "[B  /DeviceName " + name + " def  /ParSrv Create:ParameterService def" +
           "  DeviceName ParSrv.Connect  /UniSrv Create:UnitService def  DeviceName UniSrv.Connect]";
}

void TParameterService::RunConnectionScript(devices::TServiceClient& client) {
    script::TStorageManager& storage = script::CurrentStorageManager();
    try {
        script::Ref<script::TSLObject> decoded = storage.DecodeString(ConnectionScript(Device().Name()));
        auto* block = script::TryCast<script::TSLBlock>(decoded.get());
        if (!block) throw Exception("TParameterService.Start: the connection script is not a block");
        scripts_.Queue(*block);
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
        return;  // served again at once: the next step follows
    }
    // The wait is placed before Run for the same reason as in step 2: Run can call client.Continue
    // before returning.
    client.Wait(kWaitForever);
    scripts_.Run([&client] { client.Continue(); });
}

void TParameterService::Stop(bool& /*pending*/) {
    // Stop acts only in Started or Error; in any other state it does nothing. It never sets
    // pending.
    if (State() != TServiceState::Started && State() != TServiceState::Error) return;
    // A procedure still running ends here, so its client is not left waiting; a late answer
    // finds no procedure and is dropped.
    if (procedure_ != TParameterProcedure::Idle) {
        ClearWork(kFlagUpdatePending | kFlagModifyPending);
        procedure_ = TParameterProcedure::Idle;
        // The current client is told that its procedure ended.
        provider_.NotifyCurrentClient(this);
    }
    ForgetTalk();
    UnregisterDataInterface();
    if (root_shown_) {
        root_.HideNode();
        root_shown_ = false;
    }
    SetState(TServiceState::Stopped);
}

// Unlike Stop, Kill leaves any running procedure, the actor and the patterns as they are. It sets
// Stopped from any state.
void TParameterService::Kill() {
    UnregisterDataInterface();
    if (root_shown_) {
        root_.HideNode();
        root_shown_ = false;
    }
    SetState(TServiceState::Stopped);
}

std::string TParameterService::ProgressText() const {
    if (procedure_ == TParameterProcedure::Idle || work_.empty()) return {};
    // Update reads and both Modify and Save write. index_ is clamped to the list size, so index 7
    // with 5 entries shows "5 of 5".
    return Format("%s parameters %d of %d", procedure_ == TParameterProcedure::Update ? "reading" : "writing",
                  std::min(index_, work_.size()), work_.size());
}

void TParameterService::RegisterDataInterface() {
    // The flag stays false when the device has no module service, so a later Start tries to
    // register again.
    if (data_interface_registered_) return;
    if (modules::TModuleService* modules = modules::FindModuleService(Device())) {
        modules->RegisterDataInterface(*data_interface_);
        data_interface_registered_ = true;
    }
}

void TParameterService::UnregisterDataInterface() {
    if (!data_interface_registered_) return;
    // The flag is cleared first, even if the module service is gone by now.
    data_interface_registered_ = false;
    if (modules::TModuleService* modules = modules::FindModuleService(Device())) modules->UnregisterDataInterface(*data_interface_);
}

void TParameterService::GetInfo(const std::string& name, std::string& value, bool& handled) {
    value.clear();
    bool parsed = false;
    int32_t upid = 0;
    const bool text = InfoUPID(name, "ParameterText", parsed, upid);
    // A name with neither prefix is left unhandled. A name with either prefix is handled even when
    // the UPID does not parse.
    if (!text && !InfoUPID(name, "ParameterValue", parsed, upid)) return;
    handled = true;
    TParameter* p = parsed ? FindParameter(upid) : nullptr;
    if (!p || !p->IsValid()) return;
    try {
        if (text) {
            values::TValueText v;
            p->GetValueText(v, TUnitSystem::SI, values::TValueFormat::Scaled);
            value = v.value;
        } else {
            value = std::to_string(p->GetValue());
        }
    } catch (const std::exception&) {
        value.clear();  // a parameter without a value of that kind answers nothing
    }
}

TParameter* TParameterService::FindParameter(int32_t upid) const {
    // The map is keyed by decimal text, so UPID 42 is looked up as "42".
    const auto at = parameters_.find(std::to_string(upid));
    return at == parameters_.end() ? nullptr : at->second.get();
}

TDirectoryParameter* TParameterService::FindTopDirectory(std::string_view caption) const {
    // A linear search; the first directory whose caption matches exactly wins.
    for (TDirectoryParameter* d : top_directories_)
        if (d->Caption() == caption) return d;
    return nullptr;
}

void TParameterService::ForEachParameter(const TParameter::TVisit& visit) { root_.ForEachDescendant(false, visit); }

TParameter& TParameterService::AddParameter(const std::string& key, std::unique_ptr<TParameter> parameter) {
    // A duplicate key raises before the map takes ownership, and the argument then destroys the
    // parameter. The reference returned stays valid because the map keeps the unique_ptr.
    if (parameters_.count(key)) throw Exception(Format("%s.AddParameter: duplicate key %s", ClassName(), key));
    TParameter& p = *parameter;
    parameters_.emplace(key, std::move(parameter));
    return p;
}

const units::TDeviceUnit* TParameterService::FindDeviceUnit(int32_t uuid) const {
    const units::TUnitService* units = UnitService();
    return units ? units->FindDeviceUnit(uuid) : nullptr;
}

std::string TParameterService::UserName() const { return Device().GetVariable("UserName"); }

void TParameterService::ChangeDeviceName(const std::string& caption) {
    Device().Manager().ChangeDeviceName(Device().Name(), caption);
}

void RegisterParameterServices(devices::TDeviceManager& manager) {
    manager.RegisterDeviceService("ParameterService", devices::ServiceClassOf<TParameterService>());
}

TParameterService* FindParameterService(devices::TDevice& device) {
    // The first service in the device's order that is a TParameterService.
    for (int i = 0; i < device.ServiceCount(); ++i)
        if (auto* s = dynamic_cast<TParameterService*>(&device.ServiceAt(i))) return s;
    return nullptr;
}

}  // namespace tarvik::params
