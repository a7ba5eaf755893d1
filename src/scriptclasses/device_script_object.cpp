// The native object of the "Device" script class.
#include "scriptclasses/device_script_object.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "devices/device_manager.h"
#include "links/server/talk_server.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/index_check.h"

namespace tarvik::scriptclasses {

namespace {
using script::TContextInterface;

// Wait data that marks a method's second run. All three share the value 1, and each method
// compares it only with its own constant.
constexpr int32_t kDestroyPhase = 1;
constexpr int32_t kCreatePhase = 1;
constexpr int32_t kReadyPhase = 1;
// More pairs than the operand stack can hold cannot be there.
constexpr int64_t kMaxPairs = script::kMaxOperandDepth / 2;

// "DeviceMACID" takes a decimal number 0..255, nothing else.
bool ParseMacId(const std::string& text, uint32_t& id) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, id);
    return !text.empty() && ec == std::errc() && ptr == end && id <= 255;
}
}  // namespace

script::TScriptClass& DeviceScriptClass() {
    using T = TDeviceScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"CreateDevice", CallMember<T, &T::CreateDevice>},       {"DestroyDevice", CallMember<T, &T::DestroyDevice>},
        {"AssignDevice", CallMember<T, &T::AssignDevice>},       {"GetDeviceVar", CallMember<T, &T::GetDeviceVar>},
        {"GetServiceVar", CallMember<T, &T::GetServiceVar>},     {"GetDeviceCount", CallMember<T, &T::GetDeviceCount>},
        {"GetDeviceNames", CallMember<T, &T::GetDeviceNames>},   {"GetPortCount", CallMember<T, &T::GetPortCount>},
        {"GetPortNames", CallMember<T, &T::GetPortNames>},       {"GetServiceCount", CallMember<T, &T::GetServiceCount>},
        {"GetServiceNames", CallMember<T, &T::GetServiceNames>}, {"GetPortType", CallMember<T, &T::GetPortType>},
        {"WaitReady", CallMember<T, &T::WaitReady>},
    };
    static auto* cls = new TNativeScriptClass<T>("TDeviceScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

// Looks the device up by its stored name on every call, so a device deleted elsewhere surfaces as
// the device manager's error.
devices::TDevice& TDeviceScriptObject::Assigned() const {
    if (device_.empty()) throw Exception("Device not assigend");
    return ScriptDeviceManager().GetDevice(device_);
}

// Runs twice. The first run pops, checks and creates the device, then starts its services and
// waits. The second run, marked by kCreatePhase, clears the wait data and raises an error if the
// device ended in its error state.
void TDeviceScriptObject::CreateDevice(TContextInterface& c) {
    if (c.GetWaitData() == kCreatePhase) {
        // The services have started, or the start failed: a failure is no success.
        c.SetWaitData(0);
        devices::TDevice& device = Assigned();
        if (device.State() == devices::TDeviceState::Error)
            throw Exception(Format("%s.CreateDevice: device '%s' failed to start", kClassName, device_));
        return;
    }
    if (RunAgain(c)) return;
    if (!device_.empty()) throw Exception("Device already assigend");
    // Every operand is taken and checked before anything is created.
    const std::string profile = c.PopString();
    const std::string name = c.PopString();
    const int64_t count = c.PopInteger();
    if (count < 0 || count > kMaxPairs)
        throw Exception(Format("%s.CreateDevice: invalid number of variables %d", kClassName, count));
    std::vector<std::pair<std::string, std::string>> pairs;
    bool has_mac_id = false;
    uint32_t mac_id = 0;
    for (int64_t i = 0; i < count; ++i) {
        std::string value = c.PopString();
        std::string key = c.PopString();
        // The key is matched ignoring case. It never becomes a device variable. When it appears
        // twice, the pair pushed first is popped last, so its value is the one used.
        if (EqualsIgnoreCase(key, "DeviceMACID")) {
            if (!ParseMacId(value, mac_id))
                throw Exception(Format("%s.CreateDevice: invalid DeviceMACID '%s'", kClassName, value));
            has_mac_id = true;
            continue;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    devices::TDeviceManager& manager = ScriptDeviceManager();
    // device_ is set right after creation so that the catch below can clear it.
    devices::TDevice& device = manager.CreateDevice(name, profile);
    device_ = name;
    try {
        if (has_mac_id) device.SetCanMacId(mac_id);
        for (const auto& [key, value] : pairs) device.SetVariable(key, value);
        // Read only after the pairs are set, so the rate can come from an operand or from the
        // profile. "9600" sets the rate of the Talk server port named by PortName; "0" and "96x"
        // raise errors.
        const std::string baud = device.GetVariable("BaudRate");
        if (!baud.empty()) {
            uint32_t rate = 0;
            const char* end = baud.data() + baud.size();
            auto [ptr, ec] = std::from_chars(baud.data(), end, rate);
            if (ec != std::errc() || ptr != end || rate == 0)
                throw Exception(Format("%s.CreateDevice: invalid BaudRate '%s'", kClassName, baud));
            ScriptTalkServer().SetPortBaudRate(device.GetVariable("PortName"), rate);
        }
        device.CreateServices();
        // The completion callback may fire after this object is gone. The weak pointer then fails
        // to lock and nothing is touched.
        std::weak_ptr<TDeviceScriptObject*> self = self_;
        wait_.Begin(c, [&] {
            device.StartupServices([self](devices::TDevice&) {
                if (auto alive = self.lock()) (*alive)->wait_.Continue();
            });
        }, kCreatePhase);
    } catch (...) {
        // Any failure after creation clears the assignment and deletes the device before
        // rethrowing, so a failed call leaves no half-made device behind.
        device_.clear();
        manager.DeleteDevice(&device);
        throw;
    }
}

// The first run shuts the services down and waits. The second run clears the assignment and only
// then deletes the device.
void TDeviceScriptObject::DestroyDevice(TContextInterface& c) {
    if (c.GetWaitData() == kDestroyPhase) {
        c.SetWaitData(0);
        devices::TDevice& device = Assigned();
        device_.clear();
        ScriptDeviceManager().DeleteDevice(&device);
        return;
    }
    if (RunAgain(c)) return;
    devices::TDevice& device = Assigned();
    std::weak_ptr<TDeviceScriptObject*> self = self_;
    wait_.Begin(c, [&] {
        device.ShutDownServices([self](devices::TDevice&) {
            if (auto alive = self.lock()) (*alive)->wait_.Continue();
        });
    }, kDestroyPhase);
}

void TDeviceScriptObject::AssignDevice(TContextInterface& c) {
    const std::string name = c.PopString();
    // The name is stored as the device reports it. An unknown name raises an error and keeps the
    // old assignment.
    device_ = ScriptDeviceManager().GetDevice(name).Name();
}

void TDeviceScriptObject::GetDeviceVar(TContextInterface& c) {
    // The assignment is checked before the variable name is popped.
    devices::TDevice& device = Assigned();
    c.PushString(device.GetVariable(c.PopString()));
}

void TDeviceScriptObject::GetServiceVar(TContextInterface& c) {
    devices::TDevice& device = Assigned();
    // The variable name is on top, so the script pushes the service name first.
    const std::string name = c.PopString();
    const std::string service = c.PopString();
    c.PushString(device.GetService(service).GetServiceInfo(name));
}

void TDeviceScriptObject::GetDeviceCount(TContextInterface& c) { c.PushInteger(ScriptDeviceManager().DeviceCount()); }

void TDeviceScriptObject::GetDeviceNames(TContextInterface& c) {
    devices::TDeviceManager& manager = ScriptDeviceManager();
    // The popped index is checked against the device count before it is used.
    const int index = CheckedIndex(kClassName, "GetDeviceNames", c.PopInteger(), manager.DeviceCount());
    c.PushString(manager.GetDeviceAtIndex(index).Name());
}

void TDeviceScriptObject::GetPortCount(TContextInterface& c) {
    c.PushInteger(static_cast<int64_t>(ScriptTalkServer().PortCount()));
}

void TDeviceScriptObject::GetPortNames(TContextInterface& c) {
    links::TTalkServer& server = ScriptTalkServer();
    const int index = CheckedIndex(kClassName, "GetPortNames", c.PopInteger(), static_cast<int64_t>(server.PortCount()));
    c.PushString(server.PortName(static_cast<size_t>(index)));
}

void TDeviceScriptObject::GetServiceCount(TContextInterface& c) { c.PushInteger(Assigned().ServiceCount()); }

void TDeviceScriptObject::GetServiceNames(TContextInterface& c) {
    devices::TDevice& device = Assigned();
    const int index = CheckedIndex(kClassName, "GetServiceNames", c.PopInteger(), device.ServiceCount());
    c.PushString(device.ServiceAt(index).Name());
}

void TDeviceScriptObject::GetPortType(TContextInterface& c) { c.PushString(ScriptTalkServer().PortTypeName(c.PopString())); }

// Ready: the device started and so did every one of its services (the parameter service only
// once it has read the parameter tree). A device that failed, a service in error and a device
// deleted after it was seen are failures; anything else may still come.
TDeviceScriptObject::TReadiness TDeviceScriptObject::Readiness(std::string& failure) {
    devices::TDeviceManager& manager = ScriptDeviceManager();
    if (awaited_.empty() && manager.DeviceCount() > 0) awaited_ = manager.GetDeviceAtIndex(0).Name();
    if (awaited_.empty()) return TReadiness::Pending;
    if (!manager.DeviceExists(awaited_)) {
        if (!awaited_seen_) return TReadiness::Pending;
        failure = Format("%s.WaitReady: device '%s' is gone", kClassName, awaited_);
        return TReadiness::Failed;
    }
    const devices::TDevice& device = manager.GetDevice(awaited_);
    awaited_seen_ = true;
    if (device.State() == devices::TDeviceState::Error) {
        failure = Format("%s.WaitReady: device '%s' failed to start", kClassName, device.Name());
        return TReadiness::Failed;
    }
    for (int i = 0; i < device.ServiceCount(); ++i) {
        const devices::TDeviceService& service = device.ServiceAt(i);
        if (service.State() != devices::TServiceState::Error) continue;
        failure = Format("%s.WaitReady: service '%s' of device '%s' did not start", kClassName, service.Name(), device.Name());
        if (!service.FailureText().empty()) failure += ": " + service.FailureText();
        return TReadiness::Failed;
    }
    if (device.State() != devices::TDeviceState::Started) return TReadiness::Pending;
    for (int i = 0; i < device.ServiceCount(); ++i)
        if (device.ServiceAt(i).State() != devices::TServiceState::Started) return TReadiness::Pending;
    return TReadiness::Ready;
}

// Operands: device name ('' for the first device), time-out in ms (0: none). Waits on the device
// manager's state changes, assigns the object to the device and pushes its name.
void TDeviceScriptObject::WaitReady(TContextInterface& c) {
    std::string failure;
    // The second run drops the wait and the subscription, then judges once more. A result still
    // pending here means the time-out passed.
    if (c.GetWaitData() == kReadyPhase) {
        c.SetWaitData(0);
        wait_.Forget();
        ready_watch_.Reset();
        const TReadiness readiness = Readiness(failure);
        if (readiness == TReadiness::Failed) throw Exception(failure);
        if (readiness == TReadiness::Pending) {
            // "not found" means the device never existed during the wait; "not ready" means it
            // existed but did not finish starting.
            const char* what = awaited_seen_ ? "not ready" : "not found";
            const std::string name = awaited_.empty() ? std::string("(any)") : awaited_;
            throw Exception(Format("%s.WaitReady: device '%s' %s after %d ms", kClassName, name, what, ready_limit_ms_));
        }
        device_ = ScriptDeviceManager().GetDevice(awaited_).Name();
        c.PushString(device_);
        return;
    }
    if (RunAgain(c)) return;
    const int64_t ms = c.PopInteger();
    std::string name = c.PopString();
    if (ms < 0) throw Exception(Format("%s.WaitReady: invalid time-out %d", kClassName, ms));
    awaited_ = std::move(name);
    awaited_seen_ = false;
    // The time-out is capped at kWaitForever; 0 is kept and means no limit.
    ready_limit_ms_ = static_cast<int32_t>(std::min<int64_t>(ms, kWaitForever));
    switch (Readiness(failure)) {
        case TReadiness::Failed: throw Exception(failure);
        case TReadiness::Ready:
            device_ = ScriptDeviceManager().GetDevice(awaited_).Name();
            c.PushString(device_);
            return;
        case TReadiness::Pending: break;
    }
    // Every change is looked at; the wait goes on only while the answer is still open.
    ready_watch_ = ScriptDeviceManager().DeviceStatesChanged.Subscribe([this] {
        std::string ignored;
        // settled starts as true, so an exception also ends the wait.
        bool settled = true;
        try {
            settled = Readiness(ignored) != TReadiness::Pending;
        } catch (...) {
            // The method's next run looks again and raises what went wrong.
        }
        if (settled) wait_.Continue();
    });
    // Starts nothing, since the subscription does the watching. A limit of 0 becomes kWaitForever.
    wait_.Begin(c, [] {}, kReadyPhase, ready_limit_ms_ == 0 ? kWaitForever : ready_limit_ms_);
}

}  // namespace tarvik::scriptclasses
