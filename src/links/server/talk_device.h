// TDeviceDriver: one device on a slot of a port driver, with the access lock that serialises
// its senders, the current service whose responses are awaited, and the listener that gets
// every other frame. TTalkDevice adds its name and index; TTalkDeviceList keeps positions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "links/port_driver.h"
#include "runtime/task_control.h"

namespace tarvik::runtime {
class TMxQueue;
class TMxTask;
}  // namespace tarvik::runtime

namespace tarvik::links {

class TDeviceDriver {
public:
    // Attaches to `slot` of `driver`; when that fails the device stays unattached and
    // AttachStatus says why.
    TDeviceDriver(runtime::TMxQueue& server_queue, uint32_t slot, TPortDriver& driver);
    virtual ~TDeviceDriver();
    TDeviceDriver(const TDeviceDriver&) = delete;
    TDeviceDriver& operator=(const TDeviceDriver&) = delete;
    virtual const char* ClassName() const noexcept { return "TDeviceDriver"; }

    virtual uint8_t FilterSend(Telegram&, size_t, bool& blocked) { return blocked = false, 0; }
    virtual void FilterReceive(Telegram&, size_t, bool& blocked) { blocked = false; }

    void WaitAccess(runtime::TMxTask& task, int32_t timeout);
    uint8_t ReleaseAccess(runtime::TMxTask& task);
    bool HoldsAccess(const runtime::TMxTask& task) const { return access_lock_.IsOwner(task); }
    void AssignCurrentService(runtime::TMxQueue& queue, uint8_t id);
    void ReleaseCurrentService(runtime::TMxQueue& queue);
    // Delivers what the port has received so far, before a request goes out (TPortDriver).
    void SettleReceive();
    uint8_t Send(runtime::TMxTask& task, const Telegram& telegram);
    void SetListener(uint16_t node, uint8_t domain, uint8_t kind);
    // Resumes every waiter for the access lock and the holder awaiting a response (they find
    // the device closed).
    void ReleaseWaiters();
    uint32_t Waiters() const { return access_lock_.Count(); }

    uint8_t AttachStatus() const noexcept { return attach_status_; }
    TPortDriver* PortDriver() const noexcept { return port_driver_; }
    TraceCallback OnTrace;
    // Called last when the device goes, once its slot is detached and its port driver closed.
    std::function<void()> OnFreed;

private:
    void OnFrame(const Telegram& telegram, bool late);

    bool has_listener_ = false;
    uint16_t listener_node_ = 0;
    uint8_t listener_domain_ = 0;
    uint8_t listener_kind_ = 0;
    TPortDriver* port_driver_ = nullptr;
    uint32_t slot_index_ = 0;
    uint8_t attach_status_ = 0;
    runtime::TMxQueue& server_queue_;
    runtime::TMxSemaphore access_lock_;
    int32_t current_service_ = -1;
    runtime::TMxQueue* current_queue_ = nullptr;
};

class TTalkDevice : public TDeviceDriver {
public:
    TTalkDevice(std::string name, runtime::TMxQueue& server_queue, uint32_t slot, TPortDriver& driver)
        : TDeviceDriver(server_queue, slot, driver), Name(std::move(name)) {}
    const char* ClassName() const noexcept override { return "TTalkDevice"; }
    const std::string Name;
    uint32_t Index = 0;
    // Taken out of the list: no new requests; freed once nobody holds or awaits it.
    bool Closed = false;
};

// Entries may be empty; positions never shift. Devices are shared with the actors that hold
// them, so a closed device lives until its last holder lets go.
class TTalkDeviceList {
public:
    void Add(std::shared_ptr<TTalkDevice> device);
    void Remove(const TTalkDevice& device);
    std::shared_ptr<TTalkDevice> Get(uint32_t index) const;
    std::shared_ptr<TTalkDevice> FindByName(const std::string& name) const;
    void Clear() { devices_.clear(); }

private:
    std::vector<std::shared_ptr<TTalkDevice>> devices_;
};

}  // namespace tarvik::links
