// TTalkInterface: one controller operation at a time (a memory word, flash, program start and
// stop, login, parameters by their raw request bytes, instance operations) over one actor of the
// Talk client's pool, with a completion callback and the result in fields. The implementation
// is bound to one device's Talk service; the factory (talk_interface_factory.h) makes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "talk/talk_actor.h"

namespace tarvik::talk {

class TBasicTalkService;

class TTalkInterface {
public:
    using DoneEvent = std::function<void(TTalkInterface&)>;

    virtual ~TTalkInterface() = default;
    virtual const char* ClassName() const = 0;

    // Slots 0 to 17. Each raises "TalkInterface.<operation>: interface not ready" while an
    // operation is pending, and "TalkInterface.<operation>: device is not online" until the
    // device's login completed.
    virtual void ReadMemory(uint32_t address) = 0;
    virtual void WriteMemory(uint32_t address, uint32_t value) = 0;
    virtual void WriteFlash(uint32_t address, uint32_t value) = 0;
    virtual void StartProgram() = 0;
    virtual void StopProgram() = 0;
    virtual void OldStartProgram(uint32_t address) = 0;
    virtual void EraseFlash(uint32_t address) = 0;
    virtual void ResetDevice() = 0;
    virtual void LoginDevice(std::string_view text) = 0;
    virtual void DeviceLogout() = 0;
    virtual void CopyRamToFlash(uint32_t first, uint32_t second, uint16_t count) = 0;
    virtual void SetParWithUPID(std::string_view bytes) = 0;
    virtual void GetParWithUPID(std::string_view bytes) = 0;
    virtual void ClearInstancePar(uint8_t value) = 0;
    virtual void ClearInstanceAll(uint8_t value) = 0;
    virtual void SetInstanceDefPar(uint8_t value) = 0;
    virtual void GetInstanceTreeName(uint8_t value) = 0;
    virtual void UpdateUPIDList() = 0;

    // Called on the main thread once an operation completed; Status tells how.
    DoneEvent OnDone;
    std::string ResultText;
    uint32_t Value = 0;
    uint32_t Address = 0;
    // The record's status: 0, the controller's status byte or a link status code.
    uint8_t Status = 0;
};

class TTalkInterfaceImplementation final : public TTalkInterface {
public:
    // The operations that may be pending (PendingOp); 0 is none.
    enum : uint8_t {
        kOpReadMemory = 1, kOpWriteMemory, kOpWriteFlash, kOpStartProgram, kOpStopProgram, kOpEraseFlash,
        kOpResetDevice, kOpLoginDevice, kOpDeviceLogout, kOpClearInstancePar, kOpClearInstanceAll,
        kOpSetInstanceDefPar, kOpCopyRamToFlash, kOpUpdateUPIDList, kOpSetParWithUPID, kOpGetParWithUPID,
        kOpGetInstanceTreeName
    };

    // Takes an actor from the current Talk client's pool.
    explicit TTalkInterfaceImplementation(TBasicTalkService& service);
    // An operation still running completes into nothing: its actor goes back to the pool only
    // when its answer has come.
    ~TTalkInterfaceImplementation() override;

    const char* ClassName() const override { return "TTalkInterfaceImplementation"; }
    void ReadMemory(uint32_t address) override;
    void WriteMemory(uint32_t address, uint32_t value) override;
    void WriteFlash(uint32_t address, uint32_t value) override;
    void StartProgram() override;
    void StopProgram() override;
    void OldStartProgram(uint32_t address) override;
    void EraseFlash(uint32_t address) override;
    void ResetDevice() override;
    void LoginDevice(std::string_view text) override;
    void DeviceLogout() override;
    void CopyRamToFlash(uint32_t first, uint32_t second, uint16_t count) override;
    void SetParWithUPID(std::string_view bytes) override;
    void GetParWithUPID(std::string_view bytes) override;
    void ClearInstancePar(uint8_t value) override;
    void ClearInstanceAll(uint8_t value) override;
    void SetInstanceDefPar(uint8_t value) override;
    void GetInstanceTreeName(uint8_t value) override;
    void UpdateUPIDList() override;

    uint8_t PendingOp() const noexcept { return pending_op_; }
    TTalkActor& Actor() const noexcept { return *actor_; }
    // The bound service; raises "<class>.<operation>: service is gone" when it is.
    TBasicTalkService& Service(const char* operation = "Service") const;
    bool ServiceExists() const;

private:
    // The bound service, or null once it is gone.
    TBasicTalkService* FindService() const;
    // Checks that nothing is pending, clears the actor, lets `add` put the one record (tag 0)
    // through the service's pattern, and executes.
    void Begin(const char* operation, uint8_t op, const std::function<void(TBasicTalkService&, TTalkActor&)>& add);
    void Completed();

    uint32_t service_number_;
    std::unique_ptr<TTalkActor> actor_;
    uint8_t pending_op_ = 0;
};

}  // namespace tarvik::talk
