// TDeviceService: states, service information and the look-up of required services.
#include "devices/device_service.h"

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "platform/text_format.h"
#include "script/objects/object.h"

namespace tarvik::devices {

// Values 0 to 4 index the table in the enum's order, so 2 gives "Started", while 7 gives
// "Unknown".
std::string_view StateText(uint8_t state) noexcept {
    static constexpr std::string_view kTexts[] = {"Stopped", "Starting", "Started", "Stopping", "Error"};
    return state < 5 ? kTexts[state] : "Unknown";
}

// The "Name" entry holds the caption callback, not a copy, so a later change of caption shows up.
// Help entries follow HelpTextDict's index order and are named by its keys.
void BuildPropertyList(TPropertyList& list, std::string group, std::function<std::string()> caption,
                       const script::TSLDictionary& profile) {
    list.group = std::move(group);
    list.entries.push_back({TPropertyKind::ReadOnlyString, "Name", std::move(caption), {}});
    const auto* help = script::TryCast<script::TSLDictionary>(profile.Find("HelpTextDict"));
    if (!help) return;
    for (int32_t i = 0; i < help->GetCount(); ++i) {
        // Help texts that are not strings are no help: left out rather than failing the device.
        if (const auto* text = script::TryCast<script::TSLString>(help->GetObjAtIndex(i)))
            list.entries.push_back({TPropertyKind::HelpText, help->GetNameAtIndex(i), {}, text->Text()});
    }
}

// The caption stays empty when the profile has no string "Caption". The lambda captures this, so
// the property list is tied to the service's lifetime.
TDeviceService::TDeviceService(TDevice& device, script::TSLDictionary& profile) : device_(device), profile_(&profile) {
    if (const auto* caption = script::TryCast<script::TSLString>(profile.Find("Caption"))) caption_ = caption->Text();
    BuildPropertyList(properties_, "Service", [this] { return caption_; }, profile);
}

TDeviceService::~TDeviceService() = default;

void TDeviceService::GetInfo(const std::string&, std::string& value, bool&) { value.clear(); }

void TDeviceService::ChangeToOffline(bool&) {}

// An overriding GetInfo answers first. The base version clears value and leaves handled false. The
// built-in names are compared ignoring case; any other name gives "".
std::string TDeviceService::GetServiceInfo(const std::string& name) {
    std::string value;
    bool handled = false;
    GetInfo(name, value, handled);
    if (handled) return value;
    if (EqualsIgnoreCase(name, "ServiceStatus")) return std::string(StateText(static_cast<uint8_t>(state_)));
    if (EqualsIgnoreCase(name, "ServiceName")) return name_;
    if (EqualsIgnoreCase(name, "DeviceName")) return device_.Name();
    return "";
}

// state_ is stored before the handler runs, so State() inside the handler already reads the new
// state. The handler is called through a copy, so it may reassign OnStateChange while it runs.
void TDeviceService::SetState(TServiceState state) {
    state_ = state;
    if (state != TServiceState::Error) failure_text_.clear();
    if (StateChangeEvent handler = OnStateChange) handler(*this, state);
}

// failure_text_ is set before SetState, and SetState keeps it because the new state is Error, so
// the state-change handler can read it.
void TDeviceService::Fail(const std::string& text) {
    debuglog::LogError(text);
    failure_text_ = text;
    SetState(TServiceState::Error);
}

// Every name is checked rather than stopping at the first gap, so each missing service gets its
// own log line, while the state is set only once. An empty list answers true.
bool TDeviceService::RequiredServicesExist(std::initializer_list<const char*> names) {
    bool all = true;
    for (const char* required : names) {
        if (device_.HasService(required)) continue;
        debuglog::LogError(Format("Service %s requires the service %s, which device '%s' does not have", name_,
                                  required, device_.Name()));
        all = false;
    }
    if (!all) SetState(TServiceState::Error);
    return all;
}

// A service the device lacks counts as not started, and the loop stops at the first failure. An
// empty list answers true.
bool TDeviceService::RequiredServicesStarted(std::initializer_list<const char*> names) const {
    for (const char* required : names) {
        const TDeviceService* s = device_.FindService(required);
        if (!s || s->State() != TServiceState::Started) return false;
    }
    return true;
}

void TDeviceService::NotifyChange() {
    // Copied: a link's event may add links.
    const std::vector<ChangeEvent> links = change_links_;
    // Empty links are skipped.
    for (const ChangeEvent& link : links)
        if (link) link(*this);
}

}  // namespace tarvik::devices
