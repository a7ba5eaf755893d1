// TDeviceActor: single operations on a controller (start, stop, reset, erase, word read and
// writes) queued and run strictly one after another in submission order, each with its own
// completion callback. TClientJobQueue is its fixed ring of job records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "talk/talk_actor.h"

namespace tarvik::talk {

class TBasicTalkService;
class TTalkClient;

enum class TClientJobKind : uint8_t {
    StartProgram = 1, StopProgram = 2, ResetDevice = 3, EraseFlash = 4, ReadMemory = 5, WriteMemory = 6, WriteFlash = 7
};

// status: the controller's or the link's; value: the word read (ReadMemory with status 0 only).
using TClientJobDone = std::function<void(uint8_t status, uint32_t value, uint32_t user_value)>;

struct TClientJob {
    TClientJobKind Kind = TClientJobKind::StartProgram;
    TBasicTalkService* Service = nullptr;
    uint32_t Address = 0;
    uint32_t Value = 0;
    uint8_t Status = 0;
    uint32_t UserValue = 0;
    TClientJobDone OnDone;
};

// A ring of capacity + 1 records: empty when head and tail meet, full when the record after the
// tail is the head.
class TClientJobQueue {
public:
    explicit TClientJobQueue(uint32_t capacity) : jobs_(capacity + 1) {}
    bool Empty() const noexcept { return head_ == tail_; }
    bool Full() const noexcept { return After(tail_) == head_; }
    uint32_t Count() const noexcept { return static_cast<uint32_t>((tail_ + jobs_.size() - head_) % jobs_.size()); }
    // The free record at the tail; raises "TClientJobQueue.GetNewJob: FULL".
    TClientJob& GetNewJob();
    // Makes the record from GetNewJob part of the queue; raises "TClientJobQueue.Insert: FULL".
    void Insert();
    // Raise "TClientJobQueue.GetTopJob: EMPTY" / "TClientJobQueue.DeleteHead: EMPTY".
    TClientJob& GetTopJob();
    void DeleteHead();

private:
    size_t After(size_t i) const noexcept { return (i + 1) % jobs_.size(); }
    std::vector<TClientJob> jobs_;
    size_t head_ = 0;
    size_t tail_ = 0;
};

class TDeviceActor {
public:
    static constexpr uint32_t kCapacity = 100;

    // Takes a pooled actor from `client`, and gives it back when destroyed.
    explicit TDeviceActor(TTalkClient& client, uint32_t capacity = kCapacity);
    ~TDeviceActor();
    TDeviceActor(const TDeviceActor&) = delete;
    TDeviceActor& operator=(const TDeviceActor&) = delete;

    void StartProgram(TBasicTalkService& service, TClientJobDone done, uint32_t user_value);
    void StopProgram(TBasicTalkService& service, TClientJobDone done, uint32_t user_value);
    void ResetDevice(TBasicTalkService& service, TClientJobDone done, uint32_t user_value);
    void EraseFlash(TBasicTalkService& service, uint32_t address, TClientJobDone done, uint32_t user_value);
    void ReadMemory(TBasicTalkService& service, uint32_t address, TClientJobDone done, uint32_t user_value);
    void WriteMemory(TBasicTalkService& service, uint32_t address, uint32_t value, TClientJobDone done, uint32_t user_value);
    void WriteFlash(TBasicTalkService& service, uint32_t address, uint32_t value, TClientJobDone done, uint32_t user_value);

    uint32_t Pending() const noexcept { return jobs_.Count(); }

private:
    void Submit(TClientJobKind kind, TBasicTalkService& service, uint32_t address, uint32_t value, TClientJobDone done,
                uint32_t user_value);
    void Dispatch();
    void Done(TTalkActor& actor);

    TTalkClient& client_;
    std::unique_ptr<TTalkActor> actor_;
    TClientJobQueue jobs_;
};

}  // namespace tarvik::talk
