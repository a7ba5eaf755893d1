// The native object of the "VariableService" script class.
#include "scriptclasses/variable_script_object.h"

#include "platform/app_context.h"
#include "platform/blanks.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/service_start_wait.h"
#include "variables/var_address.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"
#include "variables/watch_list.h"

namespace tarvik::scriptclasses {

namespace {
using script::TContextInterface;

// Connect's run after a look at a service that was still starting.
constexpr int32_t kConnectPhase = 2;
}  // namespace

TVariableScriptObject::TVariableScriptObject(TContextInterface&) {
    client_.OnNotify = [](devices::TServiceClient& client, devices::TDeviceService*) { client.Continue(); };
    // The device (and its service) deleted: a Read or Write still waiting for its turn would never
    // be served, so it fails, and the object is no longer connected.
    client_.OnProviderGone = [this](devices::TServiceClient&) {
        const std::string device = device_;
        device_.clear();
        wait_.ServiceGone(kClassName, "variable service", device);
    };
}

TVariableScriptObject::~TVariableScriptObject() {
    client_.OnNotify = nullptr;
    client_.OnProviderGone = nullptr;
    wait_.Forget();
}

script::TScriptClass& VariableScriptClass() {
    using T = TVariableScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},
        {"Disconnect", CallMember<T, &T::Disconnect>},
        {"CreateSection", CallMember<T, &T::CreateSection>},
        {"AddItem", CallMember<T, &T::AddItem>},
        {"SetDisplayMode", CallMember<T, &T::SetDisplayMode>},
        {"Read", CallMember<T, &T::Read>},
        {"Write", CallMember<T, &T::Write>},
        {"GetValue", CallMember<T, &T::GetValue>},
        {"GetError", CallMember<T, &T::GetError>},
        {"Describe", CallMember<T, &T::Describe>},
    };
    static auto* cls = new TNativeScriptClass<T>("TVariableServiceScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

variables::TVariableService& TVariableScriptObject::Service(const char* method) const {
    if (device_.empty()) throw Exception(Format("%s.%s: not connected", kClassName, method));
    return ScriptDeviceService<variables::TVariableService>(device_, "VariableService");
}

variables::TVarItem& TVariableScriptObject::PopItem(TContextInterface& c, const char* method) {
    const std::string name = c.IsInteger() ? std::to_string(c.PopInteger()) : c.PopString();
    variables::TVarItem* item = Service(method).FindItem(name);
    if (!item) throw Exception(Format("%s.%s: variable '%s' not found", kClassName, method, name));
    return *item;
}

// --- connection ---------------------------------------------------------------------------------

// Operand: device name. Waits while the device's variable service starts (a login going on).
void TVariableScriptObject::Connect(TContextInterface& c) {
    std::string name;
    if (c.GetWaitData() == kConnectPhase) {
        wait_.Forget();
        start_watch_.Reset();
        c.SetWaitData(0);
        name = connecting_device_;
    } else {
        name = c.PopString();
        Disconnect(c);
    }
    variables::TVariableService& service = ScriptDeviceService<variables::TVariableService>(name, "VariableService");
    if (!ServiceReadyForConnect(service, kClassName, "variable service", name)) {
        connecting_device_ = name;
        WaitForDeviceChange(c, wait_, start_watch_, kConnectPhase);
        return;
    }
    client_.Connect(service.Provider());
    device_ = name;
}

void TVariableScriptObject::Disconnect(TContextInterface&) {
    wait_.Forget();
    if (client_.IsConnected()) client_.Disconnect();
    device_.clear();
}

// --- sections and items -------------------------------------------------------------------------

void TVariableScriptObject::CreateSection(TContextInterface& c) {
    const std::string name = c.PopString();
    variables::TVariableService& service = Service("CreateSection");
    if (TrimBlanks(name).empty()) throw Exception(Format("%s.CreateSection: empty section name", kClassName));
    service.CreateDir(name, name, variables::TDirKind::User, variables::kUserRead | variables::kUserWrite);
}

void TVariableScriptObject::AddItem(TContextInterface& c) {
    const std::string type = c.PopString();
    const std::string address_text = c.PopString();
    const std::string name = c.PopString();
    const std::string section = c.PopString();
    variables::TVariableService& service = Service("AddItem");
    // Everything is checked before anything is made.
    const variables::TVariableManager* manager = platform::AppContext().Find<variables::TVariableManager>();
    if (!manager) throw Exception("TVariableManager not created!");
    if (!manager->HasClass(type))
        throw Exception(Format("TVariableManager.CreateItem: variable class '%s' not registered", type));
    if (TrimBlanks(name).empty()) throw Exception(Format("%s.AddItem: empty variable name", kClassName));
    if (service.FindItem(name))
        throw Exception(Format("%s.AddItem: variable with name '%s' already exists", kClassName, name));
    const bool bit = variables::VarTypeCode(type) == variables::VarTypeCode("Bool16");
    variables::ParseAddressText(address_text, bit);  // its message before the section's
    const variables::TDirItem* dir = service.FindDir(section);
    if (dir && dir->Kind() != variables::TDirKind::User)
        throw Exception(Format("%s.AddItem: section '%s' is not a user section", kClassName, section));
    if (TrimBlanks(section).empty()) throw Exception(Format("%s.AddItem: empty section name", kClassName));
    // The service tells its clients on the next turn of the loop, so they see the address too.
    variables::AddWatchByAddress(service, section, name, address_text, type);
}

void TVariableScriptObject::SetDisplayMode(TContextInterface& c) {
    const std::string mode = UpperCase(TrimBlanks(c.PopString()));
    variables::TVarItem& item = PopItem(c, "SetDisplayMode");
    if (mode != "SCALED" && mode != "DEC" && mode != "HEX" && mode != "BIN")
        throw Exception(Format("%s.SetDisplayMode: unknown display mode '%s'", kClassName, mode));
    item.SetDisplayMode(values::ValueFormatOf(mode));
}

void TVariableScriptObject::GetValue(TContextInterface& c) { c.PushString(PopItem(c, "GetValue").GetDisplayString()); }

void TVariableScriptObject::GetError(TContextInterface& c) {
    c.PushBoolean(PopItem(c, "GetError").TestState(variables::kStateError));
}

void TVariableScriptObject::Describe(TContextInterface& c) {
    script::Ref<script::TSLDictionary> description = PopItem(c, "Describe").Describe();
    c.Context().OperandStack().Push(description.get());
}

// --- cycles -------------------------------------------------------------------------------------

void TVariableScriptObject::Read(TContextInterface& c) {
    if (CycleEnded(c)) return;
    variables::TVarItem& item = PopItem(c, "Read");
    item_name_ = item.Name();
    variables::TVariableService& service = Service("Read");
    wait_.Begin(c, "Read", [&] { service.Read({&item}, CycleDone()); });
}

void TVariableScriptObject::Write(TContextInterface& c) {
    if (CycleEnded(c)) return;
    const std::string text = c.PopString();
    variables::TVarItem& item = PopItem(c, "Write");
    // Parsed now, so that a refused text is the script error and the item stays as it was; the
    // service puts the bytes into the item when the object's turn comes.
    const std::vector<uint8_t> own(item.Data().begin(), item.Data().end());
    const bool changed = item.TestState(variables::kStateDataChanged);
    item.SetDisplayString(text);
    std::vector<uint8_t> bytes(item.Data().begin(), item.Data().end());
    item.StoreData(own);
    if (!changed) item.ClearState(variables::kStateDataChanged);
    item_name_ = item.Name();
    variables::TVariableService& service = Service("Write");
    wait_.Begin(c, "Write", [&] { service.Write({{&item, std::move(bytes)}}, CycleDone()); });
}

bool TVariableScriptObject::CycleEnded(TContextInterface& c) {
    if (!wait_.Ended(c)) return false;
    // Left out of its cycle: its section was deleted or imported anew meanwhile.
    if (!device_.empty() && !Service(wait_.Method()).FindItem(item_name_))
        throw Exception(Format("%s.%s: variable '%s' not found", kClassName, wait_.Method(), item_name_));
    return true;
}

variables::TVariableService::TCycleDone TVariableScriptObject::CycleDone() {
    // A failed read or write is no script error: the item's error bit tells.
    return [this, alive = std::weak_ptr<int>(alive_)](bool) {
        if (alive.lock()) wait_.Continue();
    };
}

}  // namespace tarvik::scriptclasses
