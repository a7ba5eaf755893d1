// The "TalkInterface" script class's native object.
#include "scriptclasses/talk_script_object.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_interface_factory.h"
#include "scriptclasses/member_methods.h"

namespace tarvik::scriptclasses {

namespace {
using script::TContextInterface;

// Addresses and values travel as 32 bits on the wire: higher bits are dropped.
uint32_t PopWord(TContextInterface& c) { return static_cast<uint32_t>(c.PopInteger()); }
// Only the low 8 bits are kept: 257 becomes 1 and -1 becomes 255.
uint8_t PopByte(TContextInterface& c) { return static_cast<uint8_t>(c.PopInteger()); }
}  // namespace

// device_ is set from the operand before the body runs, so CreateInterface gets the popped name.
TTalkScriptObject::TTalkScriptObject(TContextInterface& context) : device_(context.PopString()) {
    // The factory owns the interface. The object keeps only a pointer and hands it back in the
    // destructor.
    interface_ = &talk::CurrentTalkInterfaceFactory().CreateInterface(device_);
    // An answer that comes after the device went completes nothing the script could use.
    interface_->OnDone = [this](talk::TTalkInterface&) {
        // Only the implementation type can tell whether its service still exists; any other
        // interface type always continues the wait.
        auto* implementation = dynamic_cast<talk::TTalkInterfaceImplementation*>(interface_);
        // With the service gone, the waiting method fails with a message naming the device instead
        // of returning to read results.
        if (implementation && !implementation->ServiceExists())
            wait_.ServiceGone(kClassName, "Talk service", device_);
        else
            wait_.Continue();
    };
}

// The interface is touched only through the factory that made it, so a factory that went
// first (and freed its interfaces) is never reached through a stale pointer.
TTalkScriptObject::~TTalkScriptObject() {
    // The release goes to the current factory, and a destructor must not throw, so the exception
    // is caught here.
    try {
        talk::CurrentTalkInterfaceFactory().ReleaseInterface(*interface_);
    } catch (const std::exception&) {
        // The factory went first and took its interfaces with it.
    }
}

script::TScriptClass& TalkScriptClass() {
    using T = TTalkScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"GetAddress", CallMember<T, &T::GetAddress>},
        {"GetData", CallMember<T, &T::GetData>},
        {"GetResult", CallMember<T, &T::GetResult>},
        {"ReadMemory", CallMember<T, &T::ReadMemory>},
        {"WriteMemory", CallMember<T, &T::WriteMemory>},
        {"WriteFlash", CallMember<T, &T::WriteFlash>},
        {"StartProgram", CallMember<T, &T::StartProgram>},
        {"StopProgram", CallMember<T, &T::StopProgram>},
        {"EraseFlash", CallMember<T, &T::EraseFlash>},
        {"ResetDevice", CallMember<T, &T::ResetDevice>},
        {"DeviceLogin", CallMember<T, &T::DeviceLogin>},
        {"DeviceLogout", CallMember<T, &T::DeviceLogout>},
        {"ClearInstancePar", CallMember<T, &T::ClearInstancePar>},
        {"ClearInstanceAll", CallMember<T, &T::ClearInstanceAll>},
        {"SetInstanceDefPar", CallMember<T, &T::SetInstanceDefPar>},
        {"CopyRamToFlash", CallMember<T, &T::CopyRamToFlash>},
        {"UpdateUPIDList", CallMember<T, &T::UpdateUPIDList>},
        {"SetParWithUPID", CallMember<T, &T::SetParWithUPID>},
        {"GetParWithUPID", CallMember<T, &T::GetParWithUPID>},
        {"GetInstanceTreeName", CallMember<T, &T::GetInstanceTreeName>},
        {"GetDataStr", CallMember<T, &T::GetDataStr>},
        {"OldStartProgram", CallMember<T, &T::OldStartProgram>},
    };
    // Created on the first call and never deleted here.
    static auto* cls = new TNativeScriptClass<T>("TTalkScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

// The result readers only report what the last completed operation left in the interface; they
// start nothing and never wait.
void TTalkScriptObject::GetAddress(TContextInterface& c) { c.PushInteger(interface_->Address); }
// Zero-extended: a word read with the top bit set stays positive.
void TTalkScriptObject::GetData(TContextInterface& c) { c.PushInteger(interface_->Value); }
void TTalkScriptObject::GetResult(TContextInterface& c) { c.PushInteger(interface_->Status); }
void TTalkScriptObject::GetDataStr(TContextInterface& c) { c.PushString(interface_->ResultText); }

// Each operation runs twice. The first call pops its operands and begins the wait, whose lambda
// sends the request. Once OnDone continues the wait, the rerun finds Ended true and returns at
// once, leaving the results to the reader methods.
void TTalkScriptObject::ReadMemory(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const uint32_t address = PopWord(c);
    // The lambda captures the local address by reference, so Begin has to run it before returning.
    wait_.Begin(c, "ReadMemory", [&] { interface_->ReadMemory(address); });
}

void TTalkScriptObject::WriteMemory(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    // Operands pop in reverse order: the script passes the address, then the value.
    const uint32_t value = PopWord(c);
    const uint32_t address = PopWord(c);
    wait_.Begin(c, "WriteMemory", [&] { interface_->WriteMemory(address, value); });
}

void TTalkScriptObject::WriteFlash(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const uint32_t value = PopWord(c);
    const uint32_t address = PopWord(c);
    // Same order as WriteMemory: the value pops first.
    wait_.Begin(c, "WriteFlash", [&] { interface_->WriteFlash(address, value); });
}

// No operands: the request is sent as soon as the wait begins.
void TTalkScriptObject::StartProgram(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    wait_.Begin(c, "StartProgram", [&] { interface_->StartProgram(); });
}

void TTalkScriptObject::StopProgram(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    wait_.Begin(c, "StopProgram", [&] { interface_->StopProgram(); });
}

void TTalkScriptObject::EraseFlash(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    // The start address keeps its low 32 bits, as for every PopWord.
    const uint32_t address = PopWord(c);
    wait_.Begin(c, "EraseFlash", [&] { interface_->EraseFlash(address); });
}

void TTalkScriptObject::ResetDevice(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    wait_.Begin(c, "ResetDevice", [&] { interface_->ResetDevice(); });
}

void TTalkScriptObject::DeviceLogin(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const std::string text = c.PopString();
    // text is a local captured by reference, so the lambda must run inside Begin.
    wait_.Begin(c, "DeviceLogin", [&] { interface_->LoginDevice(text); });
}

void TTalkScriptObject::DeviceLogout(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    wait_.Begin(c, "DeviceLogout", [&] { interface_->DeviceLogout(); });
}

void TTalkScriptObject::ClearInstancePar(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    // The instance number is cut to 8 bits by PopByte.
    const uint8_t value = PopByte(c);
    wait_.Begin(c, "ClearInstancePar", [&] { interface_->ClearInstancePar(value); });
}

void TTalkScriptObject::ClearInstanceAll(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const uint8_t value = PopByte(c);
    wait_.Begin(c, "ClearInstanceAll", [&] { interface_->ClearInstanceAll(value); });
}

void TTalkScriptObject::SetInstanceDefPar(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const uint8_t value = PopByte(c);
    wait_.Begin(c, "SetInstanceDefPar", [&] { interface_->SetInstanceDefPar(value); });
}

void TTalkScriptObject::CopyRamToFlash(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    // The count keeps its low 16 bits, so 65537 becomes 1. The two words pop last first, so the
    // script passes first, second, then count.
    const auto count = static_cast<uint16_t>(c.PopInteger());
    const uint32_t second = PopWord(c);
    const uint32_t first = PopWord(c);
    wait_.Begin(c, "CopyRamToFlash", [&] { interface_->CopyRamToFlash(first, second, count); });
}

void TTalkScriptObject::UpdateUPIDList(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    wait_.Begin(c, "UpdateUPIDList", [&] { interface_->UpdateUPIDList(); });
}

// Only the implementation type knows the device's geometry; any other interface skips the check.
void TTalkScriptObject::CheckRequestFits(const char* method, size_t length) const {
    auto* implementation = dynamic_cast<talk::TTalkInterfaceImplementation*>(interface_);
    if (!implementation) return;
    const talk::TTalkGeometry geometry = implementation->Service(method).Geometry();
    // The command byte comes first; offline the longest telegram Talk allows counts.
    const size_t max_telegram = geometry.Online && geometry.MaxTelegram > 0 ? geometry.MaxTelegram : 255;
    if (length + 1 > max_telegram)
        throw Exception(Format("%s.%s: %d request bytes do not fit a telegram of %d bytes", kClassName, method,
                               static_cast<int64_t>(length), static_cast<int64_t>(max_telegram)));
}

void TTalkScriptObject::SetParWithUPID(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const std::string bytes = c.PopString();
    // Checked before Begin, so an oversized request throws with no wait started and nothing sent.
    CheckRequestFits("SetParWithUPID", bytes.size());
    wait_.Begin(c, "SetParWithUPID", [&] { interface_->SetParWithUPID(bytes); });
}

void TTalkScriptObject::GetParWithUPID(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const std::string bytes = c.PopString();
    CheckRequestFits("GetParWithUPID", bytes.size());
    wait_.Begin(c, "GetParWithUPID", [&] { interface_->GetParWithUPID(bytes); });
}

void TTalkScriptObject::GetInstanceTreeName(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    // The instance number is cut to 8 bits, as in ClearInstancePar.
    const uint8_t value = PopByte(c);
    wait_.Begin(c, "GetInstanceTreeName", [&] { interface_->GetInstanceTreeName(value); });
}

void TTalkScriptObject::OldStartProgram(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    // One operand, the start address, taken as a 32-bit word.
    const uint32_t address = PopWord(c);
    wait_.Begin(c, "OldStartProgram", [&] { interface_->OldStartProgram(address); });
}

}  // namespace tarvik::scriptclasses
