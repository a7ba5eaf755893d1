// The module service's start (online from the information list, offline from the configuration
// file), the description files and the registry of data interfaces.
#include "modules/module_service.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "modules/configuration_file.h"
#include "modules/configuration_ui.h"
#include "modules/firmware_status.h"
#include "modules/module_environment.h"
#include "modules/module_sequencer.h"
#include "platform/exception.h"
#include "platform/path_lookup.h"
#include "platform/text_format.h"
#include "script/storage/storage_manager.h"
#include "script/storage/storage_object.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_process.h"

namespace tarvik::modules {
namespace {

// The environment's program directory wins over the storage manager's, and a trailing '/' is
// added. The existing path the lookup finds is preferred; when it finds none, the plain joined
// path is used.
std::string FirmwareDir() {
    std::string dir = ModuleEnvironment().ProgramDir;
    if (dir.empty()) dir = script::CurrentStorageManager().GetProgramDir();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string found = platform::FindExistingPath(dir + "Firmware");
    return found.empty() ? dir + "Firmware" : found;
}

// ModuleInfo's optional keys; a key of the wrong class raises "Invalid class typecast".
void TakeModuleInfo(TModuleItem& module, const script::TSLDictionary& description) {
    // A missing ModuleInfo leaves the module as it is. Each absent key leaves its own field
    // unchanged.
    script::TSLObject* object = description.Find("ModuleInfo");
    if (!object) return;
    const auto& info = *script::Cast<script::TSLDictionary>(object);
    auto text = [&](const char* key, std::string& into) {
        if (script::TSLObject* o = info.Find(key)) into = script::Cast<script::TSLString>(o)->Text();
    };
    auto integer = [&](const char* key, int64_t& into) {
        if (script::TSLObject* o = info.Find(key)) into = script::Cast<script::TSLLongint>(o)->Value();
    };
    text("BaseName", module.BaseName);
    text("SubName", module.SubName);
    text("BetaInfo", module.BetaInfo);
    integer("Version", module.Version);
    integer("SubVersion", module.SubVersion);
    integer("TreeID", module.TreeID);
    integer("TreeLevel", module.TreeLevel);
}

}  // namespace

// The provider is given this service, and the sequencer keeps a reference to it, so the service
// outlives both.
TModuleService::TModuleService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile), provider_(this), sequencer_(std::make_unique<TModuleSequencer>(*this)) {}

TModuleService::~TModuleService() = default;

// The compare is exact and case-sensitive, and the first module with that tree name is returned.
TModuleItem* TModuleService::FindModule(std::string_view tree_name) const {
    for (const auto& m : modules_)
        if (m->TreeName == tree_name) return m.get();
    return nullptr;
}

// Start only does something in Stopped or Starting; any other state ignores the call. Online
// devices read the controller's information list. Offline and archive devices read the
// configuration file.
void TModuleService::Start(bool& pending) {
    const auto state = State();
    if (state != devices::TServiceState::Stopped && state != devices::TServiceState::Starting) return;
    switch (Device().Type()) {
        case devices::TDeviceType::Online: return StartOnline(pending);
        case devices::TDeviceType::Offline:
        case devices::TDeviceType::Archive: return StartOffline();
        case devices::TDeviceType::Unknown: break;
    }
    Fail("couldn't start module service: unknown device type");
}

void TModuleService::Stop(bool&) {
    ClearModules();
    program_node_ = nullptr;
    SetState(devices::TServiceState::Stopped);
}

void TModuleService::ClearModules() {
    modules_.clear();
    files_.clear();
}

// The Talk service is looked up again on every call. State goes to Starting before the login
// check, so a call made before Talk has started is simply repeated later. Errors passed to the
// completion, and raises from NodesRead, clear the modules and fail the start.
void TModuleService::StartOnline(bool& pending) {
    talk_ = talk::FindTalkService(Device());
    if (!talk_) return Fail("couldn't start module service: talk service not found");
    SetState(devices::TServiceState::Starting);
    // The Talk service's login comes first; the device asks again in its next pass.
    if (talk_->State() != devices::TServiceState::Started) return;
    ClearModules();
    program_node_ = nullptr;
    pending = true;
    nodes_.ReadInfoNodes(*talk_, talk_->FlashBaseAddr(), [this](const std::string& error) {
        try {
            NodesRead(error);
        } catch (const std::exception& e) {
            ClearModules();
            Fail(e.what());
        }
    });
}

// Each module node becomes a module whose InfoNode points into nodes_, which stays valid until the
// list is read again. Only the first program node is kept.
void TModuleService::NodesRead(const std::string& error) {
    if (!error.empty()) return Fail(error);
    for (const TInfoNodeItem& node : nodes_.Nodes()) {
        if (node.NodeType() == TInfoNodeItem::kModuleNode) {
            auto module = std::make_unique<TModuleItem>(node.TreeName());
            module->InfoNode = &node;
            modules_.push_back(std::move(module));
        } else if (node.NodeType() == TInfoNodeItem::kProgramNode && !program_node_) {
            program_node_ = &node;
        }
    }
    // A controller without firmware names none, and must stay reachable to install it.
    if (modules_.empty()) debuglog::LogWarning("module service: the controller names no modules");
    // A refused or missing description set goes to Error without Fail; FindDescriptions has
    // already shown why.
    if (!FindDescriptions()) return SetState(devices::TServiceState::Error);
    LoadDescriptions();
}

// The configuration file comes from the device's ConfigFile variable. Only the exact format
// version opens; any other version shows a box and goes to Error. The file's release is kept for
// ReleaseText, and each named tree becomes a module.
void TModuleService::StartOffline() {
    ClearModules();
    config_file_ = Device().GetVariable("ConfigFile");
    TConfigurationContent content;
    try {
        content = ReadConfiguration(config_file_);
    } catch (const std::exception& e) {
        return Fail(Format("couldn't load file '%s' (%s)", config_file_, e.what()));
    }
    if (content.version != kConfigurationVersion) {
        const std::string text = content.version > kConfigurationVersion
                                     ? "Unknown configuration format version! This configuration cannot be imported!"
                                     : "Old configuration format version! This configuration cannot be imported!";
        debuglog::LogError(text);
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, text, {platform::TMsgDlgButton::OK});
        return SetState(devices::TServiceState::Error);
    }
    offline_release_ = content.release;
    for (const std::string& tree : content.trees) modules_.push_back(std::make_unique<TModuleItem>(tree));
    if (modules_.empty()) debuglog::LogWarning("module service: the configuration names no modules");
    if (!FindDescriptions()) return SetState(devices::TServiceState::Error);
    LoadDescriptions();
}

std::string TModuleService::ReleaseText() const {
    // Online, the Talk service's firmware text is used (empty before a Talk service was found);
    // offline, the release read from the file.
    if (Device().Type() == devices::TDeviceType::Online) return talk_ ? talk_->FirmwareText() : std::string();
    return offline_release_;
}

// files_ is filled parallel to modules_, with "" where no file was found. Any missing file aborts
// with an error. Substitutes alone ask Yes/No. Example: one exact and one substitute file gives
// the warning, and Yes keeps both.
bool TModuleService::FindDescriptions() {
    const std::string dir = FirmwareDir();
    files_.clear();
    bool missing = false, substitute = false;
    for (const auto& module : modules_) {
        const TDescriptionFile found = FindDescriptionFile(dir, module->TreeName);
        files_.push_back(found.path);
        if (found.path.empty()) missing = true;
        else if (!found.exact) substitute = true;
    }
    if (!missing && !substitute) return true;

    const bool online = Device().Type() == devices::TDeviceType::Online;
    const std::string program = ModuleEnvironment().ProgramName;
    const std::string first = online ? "Controller was set up with software version: " + ReleaseText()
                                     : "This configuration was set up with software version: " + ReleaseText();
    std::string details = online ? "Controller parameters tree:\r" : "Configuration parameters tree:\r";
    for (const auto& module : modules_) details += module->TreeName + "\r";
    details += "\rAvailable INI files:\r";
    for (const std::string& file : files_)
        if (!file.empty()) details += FileNameOf(file) + "\r";
    details += "\r";

    TConfigurationUI& ui = CurrentConfigurationUI();
    if (missing) {
        const std::string text = "Login aborted!\r" + first + "!\rPlease update " + program + " from " +
                                 talk::HomePage() + ".";
        debuglog::LogError(text);
        ui.ShowMessage(platform::TMsgDlgKind::Error, text, details, {platform::TMsgDlgButton::OK});
        ClearModules();
        return false;
    }
    const std::string text = first + "\r\rThe " + program +
                             (online ? " software has not exactly the right ini files for your firmware!"
                                     : " software has not exactly the right ini files to open it!") +
                             "\rSome parameters may be invalid!\r" +
                             (online ? "Do you want to login anyway?" : "Do you want to open anyway?") + "\r";
    const auto answer = ui.ShowMessage(platform::TMsgDlgKind::Warning, text, details,
                                       {platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::No});
    if (answer == platform::TMsgDlgResult::Yes) return true;
    debuglog::LogError("module service: loading substitute descriptions refused");
    ClearModules();
    return false;
}

// i indexes files_ in step with modules_. Modules that already have a description are skipped. The
// first failure clears all modules and fails with that module's tree name, and Started is only set
// when all were loaded.
void TModuleService::LoadDescriptions() {
    for (size_t i = 0; i < modules_.size(); ++i) {
        TModuleItem& module = *modules_[i];
        if (module.Description) continue;
        try {
            script::Ref<script::TSLStorageObject> storage =
                script::CurrentStorageManager().GetObject("file://" + files_[i], script::kAccessRead, false);
            script::Ref<script::TSLObject> root(storage->GetData());
            auto* description = script::TryCast<script::TSLDictionary>(root.get());
            if (!description) throw Exception("the description is not a dictionary");
            TakeModuleInfo(module, *description);
            module.Description = script::Ref<script::TSLDictionary>(description);
        } catch (const std::exception& e) {
            const std::string message = Format("couldn't load module '%s' (%s)", module.TreeName, e.what());
            ClearModules();
            return Fail(message);
        }
    }
    std::string names;
    for (const auto& module : modules_) names += (names.empty() ? "" : ", ") + module->TreeName;
    debuglog::LogInfo(Format("module service of %s: %d modules (%s)", Device().Name(), modules_.size(), names));
    SetState(devices::TServiceState::Started);
}

// value is cleared for every name. Only ProgramStartAddr (any case) is handled, and it stays ""
// when no program node was read.
void TModuleService::GetInfo(const std::string& name, std::string& value, bool& handled) {
    value.clear();
    if (!EqualsIgnoreCase(name, "ProgramStartAddr")) return;
    handled = true;
    if (program_node_) value = std::to_string(program_node_->ProgramStartAddr());
}

namespace {
// Names are ordered by their upper-cased text, so type_index_ sorts without regard to case.
bool FoldedLess(const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); }
}  // namespace

// The same object, or another interface whose name matches ignoring case, raises. lower_bound puts
// a new entry before equal names, and FindDataInterface returns the first match, so the last
// interface registered for a type name is the one found.
void TModuleService::RegisterDataInterface(TDataInterface& data_interface) {
    if (std::find(interfaces_.begin(), interfaces_.end(), &data_interface) != interfaces_.end())
        throw Exception(Format("%s.RegisterDataInterface: interface '%s' already registered", ClassName(),
                               data_interface.Name()));
    for (TDataInterface* other : interfaces_)
        if (EqualsIgnoreCase(other->Name(), data_interface.Name()))
            throw Exception(Format("%s.RegisterDataInterface: interface '%s' already registered", ClassName(),
                                   data_interface.Name()));
    interfaces_.push_back(&data_interface);
    for (int i = 0; i < data_interface.TypeCount(); ++i) {
        std::pair<std::string, TDataInterface*> entry{data_interface.TypeName(i), &data_interface};
        auto at = std::lower_bound(type_index_.begin(), type_index_.end(), entry,
                                   [](const auto& x, const auto& y) { return FoldedLess(x.first, y.first); });
        type_index_.insert(at, std::move(entry));
    }
}

// Removes the interface and all of its type entries. An interface that was never registered
// changes nothing.
void TModuleService::UnregisterDataInterface(TDataInterface& data_interface) {
    std::erase(interfaces_, &data_interface);
    std::erase_if(type_index_, [&](const auto& entry) { return entry.second == &data_interface; });
}

TDataInterface* TModuleService::FindDataInterface(std::string_view type_name) const {
    for (const auto& [name, data_interface] : type_index_)
        if (EqualsIgnoreCase(name, type_name)) return data_interface;
    return nullptr;
}

// Null when the device has no StatusService or that service is not a TFirmwareStatus.
TFirmwareStatus* TModuleService::FirmwareStatus() const {
    return dynamic_cast<TFirmwareStatus*>(Device().FindService("StatusService"));
}

// Both go through Begin, which ignores the call while an operation runs.
void TModuleService::Save() { sequencer_->Begin(TModuleOperation::Save); }
void TModuleService::Load() { sequencer_->Begin(TModuleOperation::Load); }
TModuleOperation TModuleService::Operation() const noexcept { return sequencer_->Operation(); }
void TModuleService::SetCompletion(Completion done) { sequencer_->SetCompletion(std::move(done)); }

void RegisterModuleServices(devices::TDeviceManager& manager) {
    manager.RegisterDeviceService("ModuleService", devices::ServiceClassOf<TModuleService>());
}

TModuleService* FindModuleService(devices::TDevice& device) {
    return dynamic_cast<TModuleService*>(device.FindService("ModuleService"));
}

}  // namespace tarvik::modules
