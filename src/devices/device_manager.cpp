// TDeviceManager: service kinds, devices and the project tree's root.
#include "devices/device_manager.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object.h"

namespace tarvik::devices {

namespace {
// Orders names by comparing folded characters, so "talk" and "TALK" compare equal (neither is
// less). This keeps the registry's sort and its binary searches consistent with EqualsIgnoreCase.
bool LessIgnoreCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

// Brackets a change of the device list, closing the bracket also when the change fails.
class TUpdateBracket {
public:
    // The constructor calls BeginUpdate and the destructor calls EndOfUpdate, so each BeginUpdate
    // gets exactly one EndOfUpdate. This holds even when the scope is left by a throw, such as a
    // failing device constructor or a name that ChangeDeviceName cannot find.
    explicit TUpdateBracket(TServiceProvider& p) : p_(p) { p_.BeginUpdate(); }
    ~TUpdateBracket() { p_.EndOfUpdate(); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    TServiceProvider& p_;
};
}  // namespace

// Only a reference to config is kept, so the configuration must outlive the manager. The root node
// is the parent under which ShowDevice hangs the device nodes.
TDeviceManager::TDeviceManager(const TDeviceConfiguration& config) : config_(config) {
    root_.caption = "Project";
    root_.text = "Project";
    root_.image_index = 13;
}

// The destructor body runs before any member is destroyed, and popping from the back frees the
// devices newest first.
TDeviceManager::~TDeviceManager() {
    // The devices (and their services) go before the provider their clients may be connected to.
    while (!devices_.empty()) devices_.pop_back();
}

// lower_bound finds the insertion point that keeps registry_ sorted by folded name. If the entry
// there is equal ignoring case, it is a duplicate, and the call throws before anything is
// inserted. Example: with "Alarm" and "Talk" registered, "talk" lands on "Talk" and raises.
void TDeviceManager::RegisterDeviceService(std::string_view name, TServiceClass service_class) {
    auto at = std::lower_bound(registry_.begin(), registry_.end(), name,
                               [](const auto& entry, std::string_view n) { return LessIgnoreCase(entry.first, n); });
    if (at != registry_.end() && EqualsIgnoreCase(at->first, name))
        throw Exception(Format("%s.RegisterDeviceService: service with name '%s' already registered", ClassName(), name));
    registry_.emplace(at, std::string(name), std::move(service_class));
}

// The same binary search, but a hit must also be equal ignoring case, since lower_bound alone only
// gives the position where the name would go. The returned reference lives in the vector, so a
// later insertion can invalidate it.
const TServiceClass& TDeviceManager::GetServiceClass(std::string_view name) const {
    auto at = std::lower_bound(registry_.begin(), registry_.end(), name,
                               [](const auto& entry, std::string_view n) { return LessIgnoreCase(entry.first, n); });
    if (at == registry_.end() || !EqualsIgnoreCase(at->first, name))
        throw Exception(Format("%s.GetServiceClass: a service with name '%s' ist not registered", ClassName(), name));
    return at->second;
}

// Names come out in the registry's case-insensitive order, each with the spelling it was
// registered under.
std::vector<std::string> TDeviceManager::ServiceKinds() const {
    std::vector<std::string> names;
    for (const auto& entry : registry_) names.push_back(entry.first);
    return names;
}

// Dereferences the result directly. A missing path must be reported by GetDirKey itself.
script::TSLDictionary& TDeviceManager::ServiceProfile(std::string_view path) const { return *config_.GetDirKey(path); }

// Linear search ignoring case; the first match in creation order wins. The public lookups turn
// null into an exception (GetDevice) or false (DeviceExists, HasDeviceService).
TDevice* TDeviceManager::Find(std::string_view name) const {
    for (const auto& d : devices_)
        if (EqualsIgnoreCase(d->Name(), name)) return d.get();
    return nullptr;
}

// The name is checked ignoring case before any profile lookup. The profile must be a dictionary at
// Devices, then Profiles, then profile_name under the configuration root. A missing section, a
// value that is not a dictionary, or a missing profile each raise before the list changes.
TDevice& TDeviceManager::CreateDevice(const std::string& name, const std::string& profile_name) {
    if (Find(name)) throw Exception(Format("%s.CreateDevice: device with name '%s' already exists", ClassName(), name));
    auto* section = script::TryCast<script::TSLDictionary>(config_.Root().Find("Devices"));
    auto* profiles = section ? script::TryCast<script::TSLDictionary>(section->Find("Profiles")) : nullptr;
    if (!profiles) throw Exception(Format("%s.CreateDevice: no device profiles defined in registry", ClassName()));
    auto* profile = script::TryCast<script::TSLDictionary>(profiles->Find(profile_name));
    if (!profile) throw Exception(Format("%s.CreateDevice: profile with name '%s' doesn't exist", ClassName(), profile_name));
    TDevice* device = nullptr;
    {
        // If TDevice's constructor throws, nothing is pushed and the bracket still ends the
        // update. The pointer is taken from the unique_ptr, so it stays valid when the vector
        // later reallocates. Notify runs only after the bracket has closed.
        TUpdateBracket bracket(provider_);
        devices_.push_back(std::make_unique<TDevice>(*this, *profile, name));
        device = devices_.back().get();
    }
    DeviceStatesChanged.Notify();
    return *device;
}

// Variables are set before CreateServices so that the services see them when created. If a
// SetVariable or CreateServices call throws, the device stays listed.
TDevice& TDeviceManager::CreateDeviceWithServices(const std::string& name, const std::string& profile_name,
                                                  const TDeviceVariables& variables) {
    TDevice& device = CreateDevice(name, profile_name);
    for (const auto& [variable, value] : variables) device.SetVariable(variable, value);
    device.CreateServices();
    return device;
}

// A node already among the root's children is not added a second time. Its text is refreshed from
// the device before it is linked.
void TDeviceManager::ShowDevice(TDevice& device) {
    TModelItem& node = device.Node();
    if (std::find(root_.children.begin(), root_.children.end(), &node) != root_.children.end()) return;
    TUpdateBracket bracket(provider_);
    node.text = device.GetDisplayText();
    root_.children.push_back(&node);
}

// A null or unknown pointer is ignored. Ownership is moved out first, so the node is unlinked from
// the root while the device still exists and only then freed. This leaves no dangling child
// pointer in root_.
void TDeviceManager::DeleteDevice(TDevice* device) {
    auto at = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == device; });
    if (at == devices_.end()) return;
    {
        TUpdateBracket bracket(provider_);
        std::unique_ptr<TDevice> gone = std::move(*at);
        devices_.erase(at);
        root_.Remove(&gone->Node());
        gone.reset();
        modified_ = true;
    }
    DeviceStatesChanged.Notify();
}

// Throws rather than returning null when no device matches ignoring case.
TDevice& TDeviceManager::GetDevice(std::string_view name) const {
    TDevice* d = Find(name);
    if (!d) throw Exception(Format("%s.GetDevice: device with name '%s' not found", ClassName(), name));
    return *d;
}

// Both ends are checked against DeviceCount. For example, with 3 devices, only indexes 0 to 2
// pass.
TDevice& TDeviceManager::GetDeviceAtIndex(int index) const {
    if (index < 0 || index >= DeviceCount()) throw Exception(Format("%s.GetDeviceAtIndex: index out of bounds", ClassName()));
    return *devices_[static_cast<size_t>(index)];
}

bool TDeviceManager::DeviceExists(std::string_view name) const { return Find(name) != nullptr; }

// A missing device raises through GetDevice; what happens for a missing service is decided by
// TDevice::GetService.
TDeviceService& TDeviceManager::GetDeviceService(std::string_view device, std::string_view service) const {
    return GetDevice(device).GetService(service);
}

// Answers false rather than throwing when the device does not exist.
bool TDeviceManager::HasDeviceService(std::string_view device, std::string_view service) const {
    const TDevice* d = Find(device);
    return d && d->HasService(service);
}

// The bracket is opened before the lookup, so the update is ended even when the name is not found.
// After the caption changes, the node text is recomputed from the device's display text.
void TDeviceManager::ChangeDeviceName(std::string_view name, const std::string& caption) {
    TUpdateBracket bracket(provider_);
    TDevice* d = Find(name);
    if (!d) throw Exception(Format("%s.ChangeDeviceName: device with name '%s' not found", ClassName(), name));
    d->SetCaption(caption);
    d->Node().text = d->GetDisplayText();
}

// Because device names are unique ignoring case, the lookup finds this same device, so this
// re-derives its node text from its current caption.
void TDeviceManager::RefreshDeviceName(TDevice& device) { ChangeDeviceName(device.Name(), device.Caption()); }

}  // namespace tarvik::devices
