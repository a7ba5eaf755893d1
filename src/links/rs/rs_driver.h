// TRsDriver: the Talk link over one serial port, one slot; the glue between the framing
// (rs_framing.h), the comm port and the Talk scheduler. A frame goes out as one write of header
// and telegram; received frames are rebuilt on the port's thread and delivered by a task on the
// scheduler.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "links/comm_port.h"
#include "links/port_driver.h"
#include "links/rs/rs_framing.h"

namespace tarvik::runtime {
class TMxQueue;
class TMxTask;
}  // namespace tarvik::runtime

namespace tarvik::links {

class TRsDriver : public TPortDriver {
public:
    // Port "COM<index>"; a device path or any registered name may be given instead.
    TRsDriver(int port_index, uint32_t baud_rate);
    TRsDriver(std::string port_name, uint32_t baud_rate);
    ~TRsDriver() override;

    void Open(runtime::TMxScheduler& scheduler, runtime::TThreadManager& manager) override;
    void Close() override;
    uint8_t SendFrame(uint32_t index, const Telegram& telegram) override;
    void SettleReceive() override;
    // Any thread; used at the next Open.
    void SetBaudRate(uint32_t rate) override { baud_rate_.store(rate, std::memory_order_relaxed); }
    uint32_t BaudRate() const noexcept { return baud_rate_.load(std::memory_order_relaxed); }
    const std::string& DevicePortName() const noexcept { return port_name_; }
    // Received frames dropped since the driver was made (bad checksum, length 0, a gap); each
    // is also written to OnTrace as a warning. Any thread.
    uint64_t BadFrames() const noexcept { return bad_frames_.load(std::memory_order_relaxed); }

    static constexpr uint64_t kFrameGapMs = 200;

private:
    void DeliveryStep(runtime::TMxTask& task);
    void DeliverQueued();
    void OnDropped(TRsFrameReader::Drop why);

    std::string port_name_;
    std::atomic<uint32_t> baud_rate_;
    std::unique_ptr<TCommPort> port_;
    std::unique_ptr<runtime::TMxQueue> frame_queue_;
    std::unique_ptr<runtime::TMxTask> task_;
    std::unique_ptr<TRsFrameReader> reader_;
    std::atomic<uint64_t> bad_frames_{0};
    // The frame being read when the last request went out; touched under the port's receive lock.
    bool partial_is_late_ = false;
};

}  // namespace tarvik::links
