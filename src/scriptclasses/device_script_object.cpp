// The native object of the "Device" script class.
#include "scriptclasses/device_script_object.h"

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

constexpr int32_t kDestroyPhase = 1;
constexpr int32_t kCreatePhase = 1;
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
    };
    static auto* cls = new TNativeScriptClass<T>("TDeviceScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

devices::TDevice& TDeviceScriptObject::Assigned() const {
    if (device_.empty()) throw Exception("Device not assigend");
    return ScriptDeviceManager().GetDevice(device_);
}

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
        if (EqualsIgnoreCase(key, "DeviceMACID")) {
            if (!ParseMacId(value, mac_id))
                throw Exception(Format("%s.CreateDevice: invalid DeviceMACID '%s'", kClassName, value));
            has_mac_id = true;
            continue;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    devices::TDeviceManager& manager = ScriptDeviceManager();
    devices::TDevice& device = manager.CreateDevice(name, profile);
    device_ = name;
    try {
        if (has_mac_id) device.SetCanMacId(mac_id);
        for (const auto& [key, value] : pairs) device.SetVariable(key, value);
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
        std::weak_ptr<TDeviceScriptObject*> self = self_;
        wait_.Begin(c, [&] {
            device.StartupServices([self](devices::TDevice&) {
                if (auto alive = self.lock()) (*alive)->wait_.Continue();
            });
        }, kCreatePhase);
    } catch (...) {
        device_.clear();
        manager.DeleteDevice(&device);
        throw;
    }
}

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
    device_ = ScriptDeviceManager().GetDevice(name).Name();
}

void TDeviceScriptObject::GetDeviceVar(TContextInterface& c) {
    devices::TDevice& device = Assigned();
    c.PushString(device.GetVariable(c.PopString()));
}

void TDeviceScriptObject::GetServiceVar(TContextInterface& c) {
    devices::TDevice& device = Assigned();
    const std::string name = c.PopString();
    const std::string service = c.PopString();
    c.PushString(device.GetService(service).GetServiceInfo(name));
}

void TDeviceScriptObject::GetDeviceCount(TContextInterface& c) { c.PushInteger(ScriptDeviceManager().DeviceCount()); }

void TDeviceScriptObject::GetDeviceNames(TContextInterface& c) {
    devices::TDeviceManager& manager = ScriptDeviceManager();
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

}  // namespace tarvik::scriptclasses
