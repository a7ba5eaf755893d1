// The native object of the "ErrorsService" and "MessagesService" script classes.
#include "scriptclasses/log_script_object.h"

#include "devices/service.h"
#include "logs/log_services.h"
#include "logs/reference_folder.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/dictionary.h"
#include "script/objects/typed_access.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/service_start_wait.h"

namespace tarvik::scriptclasses {

using script::TContextInterface;

namespace {

// Wait-data values that tell a waiting method it is being re-entered after its wait. 0 means a
// fresh call, so each phase is nonzero and the three differ.
constexpr int32_t kConnectPhase = 2;
constexpr int32_t kReadPhase = 3;
constexpr int32_t kTimePhase = 4;
// The longest time GetTime waits for a time poll, in milliseconds.
constexpr int32_t kTimeLimitMs = 3000;

// The class's creation parameter becomes kind: 0 makes an errors object, and any other value a
// messages object.
std::unique_ptr<TLogScriptObject> Create(TContextInterface& c, intptr_t kind) {
    return std::make_unique<TLogScriptObject>(c, kind);
}

template <size_t N>
script::TScriptClass& LogClass(const char* class_name, const TScriptMethod<TLogScriptObject> (&methods)[N]) {
    // Each call allocates a new class that is never deleted; the callers keep the one made on
    // their first call in a function-local static.
    return *new TNativeScriptClass<TLogScriptObject>(class_name, methods, Create);
}

void AddHelp(script::TSLDictionary& d, const logs::THelpTexts& help) {
    // Only the English help text is put into the entry.
    script::SetStr(d, "Help", logs::HelpIn(help, "English"));
}

}  // namespace

script::TScriptClass& ErrorsScriptClass() {
    using T = TLogScriptObject;
    // Index order is the script's method order. WriteReference is index 8 here only, so index 8 on
    // a messages object does nothing under the default TUnknownMethod::Ignore.
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>}, {"Disconnect", CallMember<T, &T::Disconnect>},
        {"Read", CallMember<T, &T::Read>},       {"Clear", CallMember<T, &T::Clear>},
        {"Count", CallMember<T, &T::Count>},     {"GetEntry", CallMember<T, &T::GetEntry>},
        {"GetTime", CallMember<T, &T::GetTime>}, {"SaveText", CallMember<T, &T::SaveText>},
        {"WriteReference", CallMember<T, &T::WriteReference>},
    };
    static script::TScriptClass& cls = LogClass("TErrorsScriptClass", kMethods);
    return cls;
}

script::TScriptClass& MessagesScriptClass() {
    using T = TLogScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>}, {"Disconnect", CallMember<T, &T::Disconnect>},
        {"Read", CallMember<T, &T::Read>},       {"Clear", CallMember<T, &T::Clear>},
        {"Count", CallMember<T, &T::Count>},     {"GetEntry", CallMember<T, &T::GetEntry>},
        {"GetTime", CallMember<T, &T::GetTime>}, {"SaveText", CallMember<T, &T::SaveText>},
    };
    static script::TScriptClass& cls = LogClass("TMessagesScriptClass", kMethods);
    return cls;
}

TLogScriptObject::TLogScriptObject(TContextInterface&, intptr_t kind)
    : kind_(kind == 0 ? logs::TLogKind::Errors : logs::TLogKind::Messages) {}

TLogScriptObject::~TLogScriptObject() {
    // The subscription is reset first so that no event reaches wait_ while the rest is torn down;
    // the client is disconnected only if it is still connected.
    watch_.Reset();
    wait_.Forget();
    if (client_ && client_->IsConnected()) client_->Disconnect();
}

const char* TLogScriptObject::ServiceName() const {
    return kind_ == logs::TLogKind::Errors ? "ErrorsService" : "MessagesService";
}

logs::TLogService& TLogScriptObject::Service(const char* method) const {
    // device_ is set only once Connect succeeds, so any method called before that, or while
    // Connect waits, fails here.
    if (device_.empty()) throw Exception(Format("%s.%s: not connected", kClassName, method));
    return ScriptDeviceService<logs::TLogService>(device_, ServiceName());
}

// Operand: device name. Waits while the device's service starts.
void TLogScriptObject::Connect(TContextInterface& c) {
    // Re-entered after the device changed. The operand was popped on the first entry and
    // connecting_device_ still holds it, so only the wait is dropped and readiness is checked
    // again.
    if (c.GetWaitData() == kConnectPhase) {
        wait_.Forget();
        start_watch_.Reset();
        c.SetWaitData(0);
    } else {
        connecting_device_ = c.PopString();
        // An earlier connection is dropped before the new one is tried, so device_ stays empty
        // until this one succeeds.
        Disconnect(c);
    }
    logs::TLogService& service = ScriptDeviceService<logs::TLogService>(connecting_device_, ServiceName());
    const char* words = kind_ == logs::TLogKind::Errors ? "errors service" : "messages service";
    if (!ServiceReadyForConnect(service, kClassName, words, connecting_device_)) {
        // Each change re-enters with phase 2 and checks again, so Connect keeps waiting as long as
        // the service is not ready.
        WaitForDeviceChange(c, wait_, start_watch_, kConnectPhase);
        return;
    }
    device_ = connecting_device_;
    // A client of the provider: the service polls the controller time while it has one.
    client_ = std::make_unique<devices::TServiceClient>();
    client_->Connect(service.Provider());
}

void TLogScriptObject::Disconnect(TContextInterface&) {
    watch_.Reset();
    start_watch_.Reset();
    wait_.Forget();
    if (client_ && client_->IsConnected()) client_->Disconnect();
    client_.reset();
    device_.clear();
}

// Waits for the end of the read it asked for; pushes '' or the reason it failed.
void TLogScriptObject::Read(TContextInterface& c) {
    // Re-entered when the awaited read has ended; the subscription is dropped and the service's
    // last result is pushed.
    if (c.GetWaitData() == kReadPhase) {
        c.SetWaitData(0);
        watch_.Reset();
        wait_.RaiseFailure();
        c.PushString(Service("Read").LastResult());
        return;
    }
    logs::TLogService& service = Service("Read");
    // Taken before Read starts so that reads ending earlier do not end this wait: with
    // awaited_read_ at 5, a ReadEnded while ReadsDone is 4 keeps waiting.
    awaited_read_ = service.EndOfNextRead();
    if (!service.Read()) {
        // A refused read is answered at once with the offline text, without waiting.
        c.PushString(logs::kDeviceOffline);
        return;
    }
    // The lambda holds this and service by reference. watch_ is reset on re-entry, in Disconnect
    // and in the destructor, which ends it together with the wait.
    watch_ = service.ReadEnded.Subscribe([this, &service] {
        if (service.ReadsDone() >= awaited_read_) wait_.Continue();
    });
    wait_.Begin(c, [] {}, kReadPhase);
}

void TLogScriptObject::Clear(TContextInterface& c) { c.PushBoolean(Service("Clear").Clear()); }

void TLogScriptObject::Count(TContextInterface& c) {
    logs::TLogService& service = Service("Count");
    // A service that is neither an errors nor a messages service makes the reference cast throw
    // std::bad_cast.
    if (auto* errors = dynamic_cast<logs::TErrorsService*>(&service)) return c.PushInteger(errors->ErrorCount());
    c.PushInteger(dynamic_cast<logs::TMessagesService&>(service).MessageCount());
}

// Operand: index. Errors: "Time", "ErrorCode", "Message", "Source", "SourceID", "Help";
// messages: "Time", "Source", "Text", "Help".
void TLogScriptObject::GetEntry(TContextInterface& c) {
    // Popped before the connection check, so the operand is consumed even when the call fails.
    const int64_t index = c.PopInteger();
    logs::TLogService& service = Service("GetEntry");
    // Indexes outside int's range become -1: 5000000000 passes -1 to Error or Message.
    const int i = index < 0 || index > INT32_MAX ? -1 : static_cast<int>(index);
    const auto d = script::New<script::TSLDictionary>();
    if (auto* errors = dynamic_cast<logs::TErrorsService*>(&service)) {
        const logs::TError& e = errors->Error(i);
        script::SetStr(*d, "Time", e.time);
        script::SetInt(*d, "ErrorCode", e.code);
        script::SetStr(*d, "Message", e.message);
        script::SetStr(*d, "Source", e.source);
        script::SetInt(*d, "SourceID", e.source_id);
        AddHelp(*d, e.help);
    } else {
        const logs::TMessage& m = dynamic_cast<logs::TMessagesService&>(service).Message(i);
        script::SetStr(*d, "Time", m.time);
        script::SetStr(*d, "Source", m.source);
        script::SetStr(*d, "Text", m.text);
        AddHelp(*d, m.help);
    }
    // The dictionary goes onto the operand stack as the result.
    c.Context().OperandStack().Push(d.get());
}

// Waits for the service's next poll of the controller time, at most three seconds.
void TLogScriptObject::GetTime(TContextInterface& c) {
    // Re-entered after a time poll or once the 3000 ms limit runs out; either way, the service's
    // current controller time is pushed.
    if (c.GetWaitData() == kTimePhase) {
        c.SetWaitData(0);
        watch_.Reset();
        wait_.Forget();
        c.PushString(Service("GetTime").ControllerTime());
        return;
    }
    logs::TLogService& service = Service("GetTime");
    watch_ = service.TimePolled.Subscribe([this] { wait_.Continue(); });
    wait_.Begin(c, [] {}, kTimePhase, kTimeLimitMs);
}

// Operand: file name. Written whole or not at all.
void TLogScriptObject::SaveText(TContextInterface& c) {
    const std::string path = c.PopString();
    Service("SaveText").SaveText(path);
}

}  // namespace tarvik::scriptclasses

namespace tarvik::scriptclasses {

// Operand: layer (2, 4 or 8). Writes the layer's reference document into "DOC/RefDoc/" below
// the program folder when it is writable, else below the user's state folder; pushes its path.
void TLogScriptObject::WriteReference(TContextInterface& c) {
    const int64_t layer = c.PopInteger();
    // The reference cast throws std::bad_cast when the connected service is not an errors service.
    auto& errors = dynamic_cast<logs::TErrorsService&>(Service("WriteReference"));
    const std::string folder = logs::ReferenceFolder();
    if (folder.empty()) throw Exception(Format("%s.WriteReference: no folder for reference documents", kClassName));
    // Any other layer becomes 0: a layer of 3 is passed on as 0.
    const int l = layer == 2 || layer == 4 || layer == 8 ? static_cast<int>(layer) : 0;
    // The path that WriteReference returns is the result.
    c.PushString(errors.WriteReference(folder, l, "English"));
}

}  // namespace tarvik::scriptclasses
