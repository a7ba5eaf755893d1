// "Comm": a raw serial port for scripts (instruments that are no controllers), with numbered
// byte buffers and receive waits that end at a stop character, a byte count or a time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "runtime/task_control.h"
#include "script/interp/procedure_objects.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::links {
class TCommDriver;
class TCommPortManager;
}  // namespace tarvik::links

namespace tarvik::scriptclasses {

// A byte buffer of fixed capacity and its filled part.
class TStrBuf {
public:
    explicit TStrBuf(int64_t capacity);
    size_t Capacity() const noexcept { return data_.size(); }
    size_t Fill() const noexcept { return fill_; }
    std::string Text() const { return std::string(data_.begin(), data_.begin() + static_cast<ptrdiff_t>(fill_)); }
    // Appends; past the capacity "TStrBuf.Add: buffer overrun" and the buffer unchanged.
    void Add(const std::string& text);
    void Set(const std::string& text);
    void Clear() noexcept { fill_ = 0; }
    // count bytes from the 1-based position first (first < 1 counts as 1), fewer where the filled
    // part ends; a count below 0 answers the empty text.
    std::string Copy(int64_t first, int64_t count) const;
    void Resize(int64_t capacity);
    uint8_t* Memory() noexcept { return data_.data(); }
    void SetFill(size_t fill) noexcept { fill_ = std::min(fill, data_.size()); }

private:
    std::vector<uint8_t> data_;
    size_t fill_ = 0;
};

// TCommScriptObject: the native object. The driver completes receives on the serial port
// manager's thread; the completion is handed to the main scheduler by a task of the object's
// own, so the script's context is only touched on the main thread. Whether a wait completed or
// expired is decided once, under the object's lock, by the method's second run.
class TCommScriptObject {
public:
    static constexpr const char* kClassName = "TCommScriptObject";

    explicit TCommScriptObject(links::TCommPortManager& manager);
    // Ends a receive in progress and returns only once the driver no longer writes into the
    // buffers; then closes the port.
    ~TCommScriptObject();

    void Open(const std::string& port, int64_t baud_rate);
    void Close();
    int64_t CreateBuffer(int64_t capacity);
    TStrBuf& Buffer(int64_t index);
    void Send(const std::string& bytes);
    // WaitForChar (by_count false: the operand is the stop text) and WaitForCount.
    void WaitFor(TContextInterface& context, bool by_count);
    bool Expired() const noexcept { return expired_; }

private:
    enum class TReceive : uint8_t { Idle, Receiving, Completed };

    void OnComplete();  // the driver's thread
    void HandOver(runtime::TMxTask& task);
    void FinishWait(TContextInterface& context);

    std::unique_ptr<links::TCommDriver> driver_;
    // Owned one by one: a buffer's memory stays where it is while the driver fills it.
    std::vector<std::unique_ptr<TStrBuf>> buffers_;
    TScriptWait wait_;
    bool expired_ = false;
    std::mutex lock_;                      // guards the two fields below
    TReceive receive_ = TReceive::Idle;
    TStrBuf* receive_buffer_ = nullptr;    // nullptr: receiving without storing
    runtime::TMxSignal completed_;
    runtime::TMxTask hand_over_;           // after the signal: destroyed first
};

script::TScriptClass& CommScriptClass();

}  // namespace tarvik::scriptclasses
