// The Talk interface's operations and their completion.
#include "talk/talk_interface.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"

namespace tarvik::talk {

TTalkInterfaceImplementation::TTalkInterfaceImplementation(TBasicTalkService& service)
    : service_number_(service.Number()), actor_(CurrentTalkClient().NewActor()) {
    actor_->OnDone = [this](TTalkActor&) { Completed(); };
}

TTalkInterfaceImplementation::~TTalkInterfaceImplementation() {
    // Retired, not released: an actor still executing keeps its queue until its answer arrives.
    // When the client is already gone, this step is skipped.
    if (TalkClientExists()) CurrentTalkClient().RetireActor(std::move(actor_));
}

TBasicTalkService* TTalkInterfaceImplementation::FindService() const {
    // Null both when no service has this number and when the service found is not a
    // TBasicTalkService.
    return dynamic_cast<TBasicTalkService*>(TalkServiceById(service_number_));
}

TBasicTalkService& TTalkInterfaceImplementation::Service(const char* operation) const {
    TBasicTalkService* service = FindService();
    if (!service) throw Exception(Format("%s.%s: service is gone", ClassName(), operation));
    return *service;
}

bool TTalkInterfaceImplementation::ServiceExists() const {
    return FindService() != nullptr;
}

void TTalkInterfaceImplementation::Begin(const char* operation, uint8_t op,
                                         const std::function<void(TBasicTalkService&, TTalkActor&)>& add) {
    // pending_op_ lets one operation run at a time. The check and the online check come before
    // Clear, so a refused call leaves the running records as they are.
    if (pending_op_ != 0) throw Exception(Format("TalkInterface.%s: interface not ready", operation));
    TBasicTalkService& service = Service(operation);
    // Before the login the device has no index at the server and no address width.
    if (!service.Online()) throw Exception(Format("TalkInterface.%s: device is not online", operation));
    actor_->Clear();
    add(service, *actor_);
    // Set before Execute because Completed reads it to choose the result. If Execute raises, both
    // the operation and the records are undone, and the interface is ready again.
    pending_op_ = op;
    try {
        actor_->Execute();
    } catch (...) {
        pending_op_ = 0;
        actor_->Clear();
        throw;
    }
}

// Completes even when the service went meanwhile (the device was deleted): whoever waits for the
// operation learns it, and the fields keep what they held.
void TTalkInterfaceImplementation::Completed() {
    // Copied before anything else. The actor is Reset before the pattern reads its value. Only
    // three operations yield a value or text; every operation yields a Status.
    const uint8_t op = pending_op_;
    try {
        TBasicTalkService* service = FindService();
        actor_->Reset();
        if (service) {
            switch (op) {
                case kOpReadMemory: Value = service->ReadWord().Value(*actor_); break;
                case kOpGetParWithUPID: ResultText = service->GetParWithUPID().Result(*actor_); break;
                case kOpGetInstanceTreeName: ResultText = service->GetInstanceTreeName().Text(*actor_); break;
                default: break;
            }
            Status = actor_->Status();
        }
    } catch (...) {
        pending_op_ = 0;
        actor_->Clear();
        throw;
    }
    // The operation is cleared before OnDone, so a handler may start the next operation from
    // inside it.
    pending_op_ = 0;
    actor_->Clear();
    if (OnDone) OnDone(*this);
}

void TTalkInterfaceImplementation::ReadMemory(uint32_t address) {
    Begin("ReadMemory", kOpReadMemory, [&](TBasicTalkService& s, TTalkActor& a) {
        // Address is set inside the add step, so a call refused as not ready or offline leaves
        // Address unchanged.
        Address = address;
        s.ReadWord().Add(a, address, 0);
    });
}

void TTalkInterfaceImplementation::WriteMemory(uint32_t address, uint32_t value) {
    Begin("WriteMemory", kOpWriteMemory, [&](TBasicTalkService& s, TTalkActor& a) {
        Address = address;
        Value = value;
        s.WriteWord().Add(a, address, value, 0);
    });
}

void TTalkInterfaceImplementation::WriteFlash(uint32_t address, uint32_t value) {
    Begin("WriteFlash", kOpWriteFlash, [&](TBasicTalkService& s, TTalkActor& a) {
        Address = address;
        Value = value;
        s.WriteFlashWord().Add(a, address, value, 0);
    });
}

void TTalkInterfaceImplementation::StartProgram() {
    Begin("StartProgram", kOpStartProgram, [](TBasicTalkService& s, TTalkActor& a) { s.StartProgram().Add(a, 0); });
}

void TTalkInterfaceImplementation::StopProgram() {
    Begin("StopProgram", kOpStopProgram, [](TBasicTalkService& s, TTalkActor& a) { s.StopProgram().Add(a, 0); });
}

// Older firmware starts at an address; it shares the pending operation with StartProgram.
void TTalkInterfaceImplementation::OldStartProgram(uint32_t address) {
    Begin("OldStartProgram", kOpStartProgram,
          [&](TBasicTalkService& s, TTalkActor& a) { s.OldStartProgram().Add(a, address, 0); });
}

void TTalkInterfaceImplementation::EraseFlash(uint32_t address) {
    Begin("EraseFlash", kOpEraseFlash, [&](TBasicTalkService& s, TTalkActor& a) { s.EraseFlash().Add(a, address, 0); });
}

void TTalkInterfaceImplementation::ResetDevice() {
    Begin("ResetDevice", kOpResetDevice, [](TBasicTalkService& s, TTalkActor& a) { s.ResetDevice().Add(a, 0); });
}

void TTalkInterfaceImplementation::LoginDevice(std::string_view text) {
    Begin("LoginDevice", kOpLoginDevice, [&](TBasicTalkService& s, TTalkActor& a) { s.Login().Add(a, text, 0); });
}

void TTalkInterfaceImplementation::DeviceLogout() {
    Begin("DeviceLogout", kOpDeviceLogout, [](TBasicTalkService& s, TTalkActor& a) { s.Logout().Add(a, 0); });
}

void TTalkInterfaceImplementation::CopyRamToFlash(uint32_t first, uint32_t second, uint16_t count) {
    Begin("CopyRamToFlash", kOpCopyRamToFlash,
          [&](TBasicTalkService& s, TTalkActor& a) { s.CopyRamToFlash().Add(a, first, second, count, 0); });
}

void TTalkInterfaceImplementation::SetParWithUPID(std::string_view bytes) {
    Begin("SetParWithUPID", kOpSetParWithUPID,
          [&](TBasicTalkService& s, TTalkActor& a) { s.SetParWithUPID().Add(a, bytes, 0); });
}

void TTalkInterfaceImplementation::GetParWithUPID(std::string_view bytes) {
    Begin("GetParWithUPID", kOpGetParWithUPID, [&](TBasicTalkService& s, TTalkActor& a) {
        // Cleared when the request is added. A completion that finds no service then leaves the
        // text empty instead of the previous result.
        ResultText.clear();
        s.GetParWithUPID().Add(a, bytes, 0);
    });
}

void TTalkInterfaceImplementation::ClearInstancePar(uint8_t value) {
    Begin("ClearInstancePar", kOpClearInstancePar,
          [&](TBasicTalkService& s, TTalkActor& a) { s.ClearInstancePar().Add(a, value, 0); });
}

void TTalkInterfaceImplementation::ClearInstanceAll(uint8_t value) {
    Begin("ClearInstanceAll", kOpClearInstanceAll,
          [&](TBasicTalkService& s, TTalkActor& a) { s.ClearInstanceAll().Add(a, value, 0); });
}

void TTalkInterfaceImplementation::SetInstanceDefPar(uint8_t value) {
    Begin("SetInstanceDefPar", kOpSetInstanceDefPar,
          [&](TBasicTalkService& s, TTalkActor& a) { s.SetInstanceDefPar().Add(a, value, 0); });
}

void TTalkInterfaceImplementation::GetInstanceTreeName(uint8_t value) {
    Begin("GetInstanceTreeName", kOpGetInstanceTreeName, [&](TBasicTalkService& s, TTalkActor& a) {
        ResultText.clear();
        s.GetInstanceTreeName().Add(a, value, 0);
    });
}

void TTalkInterfaceImplementation::UpdateUPIDList() {
    // Passes two zeros to the pattern's Add.
    Begin("UpdateUPIDList", kOpUpdateUPIDList, [](TBasicTalkService& s, TTalkActor& a) { s.UpdateUPIDList().Add(a, 0, 0); });
}

}  // namespace tarvik::talk
