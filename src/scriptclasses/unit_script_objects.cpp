// The native objects of the "UnitService" and "DriveService" script classes.
#include "scriptclasses/unit_script_objects.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/index_check.h"
#include "units/drive_service.h"
#include "units/unit_service.h"

namespace tarvik::scriptclasses {

namespace {
using script::TContextInterface;

[[noreturn]] void RaiseNotConnected(const char* class_name, const char* method) {
    throw Exception(Format("%s.%s: not connected", class_name, method));
}
}  // namespace

// --- units -------------------------------------------------------------------------------------

script::TScriptClass& UnitScriptClass() {
    using T = TUnitScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},       {"Disconnect", CallMember<T, &T::Disconnect>},   {"GetOffset", CallMember<T, &T::GetOffset>},
        {"GetScale", CallMember<T, &T::GetScale>},     {"GetBaseUnit", CallMember<T, &T::GetBaseUnit>}, {"GetCaption", CallMember<T, &T::GetCaption>},
        {"SetOffset", CallMember<T, &T::NoEffect>},    {"SetScale", CallMember<T, &T::NoEffect>},       {"SetBaseUnit", CallMember<T, &T::NoEffect>},
        {"SetCaption", CallMember<T, &T::NoEffect>},   {"AssignUnit", CallMember<T, &T::NoEffect>},     {"ValueToData", CallMember<T, &T::NoEffect>},
        {"DataToValue", CallMember<T, &T::NoEffect>},  {"GetSize", CallMember<T, &T::GetSize>},
    };
    static auto* cls = new TNativeScriptClass<T>("TUnitScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

units::TUnitService& TUnitScriptObject::Service(const char* method) const {
    if (device_.empty()) RaiseNotConnected(kClassName, method);
    return ScriptDeviceService<units::TUnitService>(device_, "UnitService");
}

const units::TDeviceUnit& TUnitScriptObject::PopUnit(TContextInterface& c, const char* method) const {
    units::TUnitService& service = Service(method);
    const int64_t uuid = c.PopInteger();
    const units::TDeviceUnit* unit =
        uuid >= INT32_MIN && uuid <= INT32_MAX ? service.FindDeviceUnit(static_cast<int32_t>(uuid)) : nullptr;
    if (!unit) throw Exception(Format("%s.%s: unit with UUID %d not found", kClassName, method, uuid));
    return *unit;
}

void TUnitScriptObject::Connect(TContextInterface& c) {
    const std::string name = c.PopString();
    Disconnect(c);
    units::TUnitService& service = ScriptDeviceService<units::TUnitService>(name, "UnitService");
    client_.Connect(service.Provider());
    device_ = name;
}

void TUnitScriptObject::Disconnect(TContextInterface&) {
    if (client_.IsConnected()) client_.Disconnect();
    device_.clear();
}

void TUnitScriptObject::GetOffset(TContextInterface& c) {
    const units::TDeviceUnit& unit = PopUnit(c, "GetOffset");
    const auto system = static_cast<units::TUnitSystem>(units::StrToUnitSystem(c.PopString()));
    c.PushReal(unit.GetUnitInfo(system).offset);
}

void TUnitScriptObject::GetScale(TContextInterface& c) {
    const units::TDeviceUnit& unit = PopUnit(c, "GetScale");
    const auto system = static_cast<units::TUnitSystem>(units::StrToUnitSystem(c.PopString()));
    c.PushReal(unit.GetUnitInfo(system).scale);
}

void TUnitScriptObject::GetBaseUnit(TContextInterface& c) { PopUnit(c, "GetBaseUnit"); }
void TUnitScriptObject::GetCaption(TContextInterface& c) { c.PushString(PopUnit(c, "GetCaption").UnitName()); }
void TUnitScriptObject::NoEffect(TContextInterface&) {}
void TUnitScriptObject::GetSize(TContextInterface& c) { PopUnit(c, "GetSize"); }

// --- drive -------------------------------------------------------------------------------------

script::TScriptClass& DriveScriptClass() {
    using T = TDriveScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},
        {"Disconnect", CallMember<T, &T::Disconnect>},
        {"PortCount", CallMember<T, &T::PortCount>},
        {"IndexOfPortName", CallMember<T, &T::IndexOfPortName>},
        {"IndexOfPortID", CallMember<T, &T::IndexOfPortID>},
        {"PortName", CallMember<T, &T::PortName>},
        {"PortID", CallMember<T, &T::PortID>},
        {"MotorCount", CallMember<T, &T::MotorCount>},
        {"IndexOfMotorName", CallMember<T, &T::IndexOfMotorName>},
        {"IndexOfMotorID", CallMember<T, &T::IndexOfMotorID>},
        {"MotorName", CallMember<T, &T::MotorName>},
        {"MotorID", CallMember<T, &T::MotorID>},
        {"UnitContainer", CallMember<T, &T::UnitContainer>},
        {"DeviceUnit", CallMember<T, &T::DeviceUnit>},
    };
    static auto* cls = new TNativeScriptClass<T>("TDriveScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

units::TDriveService& TDriveScriptObject::Service(const char* method) const {
    if (device_.empty()) RaiseNotConnected(kClassName, method);
    return ScriptDeviceService<units::TDriveService>(device_, "DriveService");
}

void TDriveScriptObject::Connect(TContextInterface& c) {
    const std::string name = c.PopString();
    device_.clear();
    ScriptDeviceService<units::TDriveService>(name, "DriveService");
    device_ = name;
}

void TDriveScriptObject::Disconnect(TContextInterface&) { device_.clear(); }

namespace {
// The ports or the motors: the list methods of both read them alike.
struct TDriveList {
    int (units::TDriveService::*count)() const noexcept;
    const units::TDriveItem& (units::TDriveService::*at)(int) const;
};
constexpr TDriveList kPorts{&units::TDriveService::PortCount, &units::TDriveService::PortAt};
constexpr TDriveList kMotors{&units::TDriveService::MotorCount, &units::TDriveService::MotorAt};

// The index of the first item the test accepts, -1 when none does.
template <typename Test>
void PushIndexOf(TContextInterface& c, const units::TDriveService& s, const TDriveList& list, const Test& test) {
    const int count = (s.*list.count)();
    int64_t found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (test((s.*list.at)(i))) found = i;
    c.PushInteger(found);
}
void PushIndexOfName(TContextInterface& c, const units::TDriveService& s, const TDriveList& list) {
    const std::string name = c.PopString();  // exact, case-sensitive
    PushIndexOf(c, s, list, [&](const units::TDriveItem& item) { return item.name == name; });
}
void PushIndexOfID(TContextInterface& c, const units::TDriveService& s, const TDriveList& list) {
    const int64_t id = c.PopInteger();
    PushIndexOf(c, s, list, [&](const units::TDriveItem& item) { return item.id == id; });
}
const units::TDriveItem& PopItem(TContextInterface& c, const units::TDriveService& s, const TDriveList& list,
                                 const char* method) {
    return (s.*list.at)(CheckedIndex(TDriveScriptObject::kClassName, method, c.PopInteger(), (s.*list.count)()));
}
}  // namespace

void TDriveScriptObject::PortCount(TContextInterface& c) { c.PushInteger(Service("PortCount").PortCount()); }
void TDriveScriptObject::IndexOfPortName(TContextInterface& c) { PushIndexOfName(c, Service("IndexOfPortName"), kPorts); }
void TDriveScriptObject::IndexOfPortID(TContextInterface& c) { PushIndexOfID(c, Service("IndexOfPortID"), kPorts); }
void TDriveScriptObject::PortName(TContextInterface& c) { c.PushString(PopItem(c, Service("PortName"), kPorts, "PortName").name); }
void TDriveScriptObject::PortID(TContextInterface& c) { c.PushInteger(PopItem(c, Service("PortID"), kPorts, "PortID").id); }
void TDriveScriptObject::MotorCount(TContextInterface& c) { c.PushInteger(Service("MotorCount").MotorCount()); }
void TDriveScriptObject::IndexOfMotorName(TContextInterface& c) { PushIndexOfName(c, Service("IndexOfMotorName"), kMotors); }
void TDriveScriptObject::IndexOfMotorID(TContextInterface& c) { PushIndexOfID(c, Service("IndexOfMotorID"), kMotors); }
void TDriveScriptObject::MotorName(TContextInterface& c) { c.PushString(PopItem(c, Service("MotorName"), kMotors, "MotorName").name); }
void TDriveScriptObject::MotorID(TContextInterface& c) { c.PushInteger(PopItem(c, Service("MotorID"), kMotors, "MotorID").id); }

void TDriveScriptObject::UnitContainer(TContextInterface& c) {
    units::TDriveService& s = Service("UnitContainer");
    const std::string unit = c.PopString();
    const std::string motor = c.PopString();
    c.PushString(s.GetUnitContainer(motor, unit));
}

void TDriveScriptObject::DeviceUnit(TContextInterface& c) {
    units::TDriveService& s = Service("DeviceUnit");
    const std::string unit = c.PopString();
    const std::string motor = c.PopString();
    c.PushString(s.GetDeviceUnitName(motor, unit));
}

}  // namespace tarvik::scriptclasses
