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

// Shared by both classes so their not-connected messages read alike; it never returns.
[[noreturn]] void RaiseNotConnected(const char* class_name, const char* method) {
    throw Exception(Format("%s.%s: not connected", class_name, method));
}
}  // namespace

// --- units -------------------------------------------------------------------------------------

script::TScriptClass& UnitScriptClass() {
    using T = TUnitScriptObject;
    // The setters, AssignUnit and the two conversions all map to NoEffect: a script calling them
    // runs without error and changes nothing here.
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},       {"Disconnect", CallMember<T, &T::Disconnect>},   {"GetOffset", CallMember<T, &T::GetOffset>},
        {"GetScale", CallMember<T, &T::GetScale>},     {"GetBaseUnit", CallMember<T, &T::GetBaseUnit>}, {"GetCaption", CallMember<T, &T::GetCaption>},
        {"SetOffset", CallMember<T, &T::NoEffect>},    {"SetScale", CallMember<T, &T::NoEffect>},       {"SetBaseUnit", CallMember<T, &T::NoEffect>},
        {"SetCaption", CallMember<T, &T::NoEffect>},   {"AssignUnit", CallMember<T, &T::NoEffect>},     {"ValueToData", CallMember<T, &T::NoEffect>},
        {"DataToValue", CallMember<T, &T::NoEffect>},  {"GetSize", CallMember<T, &T::GetSize>},
    };
    // Created on the first call and never deleted here.
    static auto* cls = new TNativeScriptClass<T>("TUnitScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

// The service is looked up by name on each call; an empty device_ fails first with the method's
// name.
units::TUnitService& TUnitScriptObject::Service(const char* method) const {
    if (device_.empty()) RaiseNotConnected(kClassName, method);
    return ScriptDeviceService<units::TUnitService>(device_, "UnitService");
}

// Service is called before the pop, so an unconnected object fails with the UUID still unpopped.
const units::TDeviceUnit& TUnitScriptObject::PopUnit(TContextInterface& c, const char* method) const {
    units::TUnitService& service = Service(method);
    const int64_t uuid = c.PopInteger();
    // Values outside the int32 range are reported as not found instead of being truncated:
    // 4294967297 would otherwise become 1 and could match another unit.
    const units::TDeviceUnit* unit =
        uuid >= INT32_MIN && uuid <= INT32_MAX ? service.FindDeviceUnit(static_cast<int32_t>(uuid)) : nullptr;
    if (!unit) throw Exception(Format("%s.%s: unit with UUID %d not found", kClassName, method, uuid));
    return *unit;
}

void TUnitScriptObject::Connect(TContextInterface& c) {
    const std::string name = c.PopString();
    // The old connection is dropped first, so if the lookup below throws, the object stays
    // unconnected.
    Disconnect(c);
    units::TUnitService& service = ScriptDeviceService<units::TUnitService>(name, "UnitService");
    // device_ is set only after the client connected, so a failed lookup or connect leaves it
    // empty.
    client_.Connect(service.Provider());
    device_ = name;
}

// Also works when not connected: the client is disconnected only if it is connected.
void TUnitScriptObject::Disconnect(TContextInterface&) {
    if (client_.IsConnected()) client_.Disconnect();
    device_.clear();
}

void TUnitScriptObject::GetOffset(TContextInterface& c) {
    const units::TDeviceUnit& unit = PopUnit(c, "GetOffset");
    // The UUID pops first, so the script passes the unit system name, then the UUID.
    const auto system = static_cast<units::TUnitSystem>(units::StrToUnitSystem(c.PopString()));
    c.PushReal(unit.GetUnitInfo(system).offset);
}

void TUnitScriptObject::GetScale(TContextInterface& c) {
    const units::TDeviceUnit& unit = PopUnit(c, "GetScale");
    // Same operand order as GetOffset; only the field read differs.
    const auto system = static_cast<units::TUnitSystem>(units::StrToUnitSystem(c.PopString()));
    c.PushReal(unit.GetUnitInfo(system).scale);
}

void TUnitScriptObject::GetBaseUnit(TContextInterface& c) { PopUnit(c, "GetBaseUnit"); }
// The caption is the unit's name from the connected service.
void TUnitScriptObject::GetCaption(TContextInterface& c) { c.PushString(PopUnit(c, "GetCaption").UnitName()); }
void TUnitScriptObject::NoEffect(TContextInterface&) {}
void TUnitScriptObject::GetSize(TContextInterface& c) { PopUnit(c, "GetSize"); }

// --- drive -------------------------------------------------------------------------------------

script::TScriptClass& DriveScriptClass() {
    using T = TDriveScriptObject;
    // The drive class has no setters; every entry reads from the service.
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
    // Created on the first call and never deleted here.
    static auto* cls = new TNativeScriptClass<T>("TDriveScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

// Looked up by name on each call, like the unit service.
units::TDriveService& TDriveScriptObject::Service(const char* method) const {
    if (device_.empty()) RaiseNotConnected(kClassName, method);
    return ScriptDeviceService<units::TDriveService>(device_, "DriveService");
}

// Unlike the unit object, no client is held. Connect only looks the service up once as a check,
// and each method looks it up again by name.
void TDriveScriptObject::Connect(TContextInterface& c) {
    const std::string name = c.PopString();
    // Cleared first, so a failed lookup leaves the object unconnected rather than still on the old
    // device.
    device_.clear();
    ScriptDeviceService<units::TDriveService>(name, "DriveService");
    device_ = name;
}

void TDriveScriptObject::Disconnect(TContextInterface&) { device_.clear(); }

namespace {
// The index of the first item with the name (exact) or ID, -1 when none has it.
template <typename Match>
int64_t IndexOf(int count, const Match& match) {
    // A linear scan: with ports named A, B, A, searching for A gives 0.
    for (int i = 0; i < count; ++i)
        if (match(i)) return i;
    return -1;
}
}  // namespace

// The count comes fresh from the service on each call.
void TDriveScriptObject::PortCount(TContextInterface& c) { c.PushInteger(Service("PortCount").PortCount()); }

void TDriveScriptObject::IndexOfPortName(TContextInterface& c) {
    units::TDriveService& s = Service("IndexOfPortName");
    // Service is fetched before the pop, so an unconnected call fails with the operand still on
    // the stack.
    const std::string name = c.PopString();
    // The name comparison is exact, so case and spacing must match.
    c.PushInteger(IndexOf(s.PortCount(), [&](int i) { return s.PortAt(i).name == name; }));
}

void TDriveScriptObject::IndexOfPortID(TContextInterface& c) {
    units::TDriveService& s = Service("IndexOfPortID");
    const int64_t id = c.PopInteger();
    // Same scan as IndexOfPortName, matching on the id instead.
    c.PushInteger(IndexOf(s.PortCount(), [&](int i) { return s.PortAt(i).id == id; }));
}

void TDriveScriptObject::PortName(TContextInterface& c) {
    units::TDriveService& s = Service("PortName");
    // The popped index goes through CheckedIndex with the port count before PortAt sees it.
    c.PushString(s.PortAt(CheckedIndex(kClassName, "PortName", c.PopInteger(), s.PortCount())).name);
}

void TDriveScriptObject::PortID(TContextInterface& c) {
    units::TDriveService& s = Service("PortID");
    // The index is checked the same way as in PortName.
    c.PushInteger(s.PortAt(CheckedIndex(kClassName, "PortID", c.PopInteger(), s.PortCount())).id);
}

// The count comes fresh from the service, as for ports.
void TDriveScriptObject::MotorCount(TContextInterface& c) { c.PushInteger(Service("MotorCount").MotorCount()); }

void TDriveScriptObject::IndexOfMotorName(TContextInterface& c) {
    units::TDriveService& s = Service("IndexOfMotorName");
    const std::string name = c.PopString();
    // The scan runs over motors with exact name matching, like IndexOfPortName.
    c.PushInteger(IndexOf(s.MotorCount(), [&](int i) { return s.MotorAt(i).name == name; }));
}

void TDriveScriptObject::IndexOfMotorID(TContextInterface& c) {
    units::TDriveService& s = Service("IndexOfMotorID");
    const int64_t id = c.PopInteger();
    // Same scan, matching on the motor's id.
    c.PushInteger(IndexOf(s.MotorCount(), [&](int i) { return s.MotorAt(i).id == id; }));
}

void TDriveScriptObject::MotorName(TContextInterface& c) {
    units::TDriveService& s = Service("MotorName");
    // The index is checked against MotorCount before MotorAt sees it.
    c.PushString(s.MotorAt(CheckedIndex(kClassName, "MotorName", c.PopInteger(), s.MotorCount())).name);
}

void TDriveScriptObject::MotorID(TContextInterface& c) {
    units::TDriveService& s = Service("MotorID");
    c.PushInteger(s.MotorAt(CheckedIndex(kClassName, "MotorID", c.PopInteger(), s.MotorCount())).id);
}

void TDriveScriptObject::UnitContainer(TContextInterface& c) {
    units::TDriveService& s = Service("UnitContainer");
    const std::string unit = c.PopString();
    // The unit name pops first, so the script passes the motor, then the unit.
    const std::string motor = c.PopString();
    c.PushString(s.GetUnitContainer(motor, unit));
}

void TDriveScriptObject::DeviceUnit(TContextInterface& c) {
    units::TDriveService& s = Service("DeviceUnit");
    const std::string unit = c.PopString();
    // Same operand order as UnitContainer: the motor is passed first, then the unit.
    const std::string motor = c.PopString();
    c.PushString(s.GetDeviceUnitName(motor, unit));
}

}  // namespace tarvik::scriptclasses
