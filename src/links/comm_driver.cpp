// TCommDriver's requests and byte handler; the comm port manager.
#include "links/comm_driver.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "runtime/thread_manager.h"

namespace tarvik::links {

// Each chunk the port delivers goes to OnBytes, which runs on the manager's thread.
TCommDriver::TCommDriver(runtime::TThreadManager* manager) : manager_(manager) {
    if (!manager_) throw Exception("Internal Error: ThreadManager not assigned");
    port_.OnReceive = [this](const uint8_t* d, size_t n, uint8_t& w, bool& p) { OnBytes(d, n, w, p); };
}

TCommDriver::~TCommDriver() { port_.ClosePort(); }

void TCommDriver::Open() {
    {
        std::lock_guard guard(lock_);
        // With no request active, the first byte to arrive is held as pending and pauses reception
        // until a request starts.
        done_ = true;
    }
    port_.OpenPort(*manager_);
}

void TCommDriver::Close() { port_.ClosePort(); }

void TCommDriver::SetPortName(const std::string& name) {
    // Name and rate may change only while the port is closed.
    if (IsOpen()) throw Exception(Format("%s: configuration not allowed when port is open", ClassName()));
    port_.PortName = name;
}

void TCommDriver::SetBaudRate(uint32_t rate) {
    if (IsOpen()) throw Exception(Format("%s: configuration not allowed when port is open", ClassName()));
    port_.BaudRate = rate;
}

bool TCommDriver::Done() const {
    std::lock_guard guard(lock_);
    return done_;
}
uint32_t TCommDriver::Received() const {
    std::lock_guard guard(lock_);
    return received_;
}
uint8_t TCommDriver::StopValue() const {
    std::lock_guard guard(lock_);
    return stop_value_;
}

// Called with lock_ held; OnComplete runs under it, and the recursive mutex lets it start the next
// request. A discard (mode 0) is never reported as complete.
void TCommDriver::EndRequest(uint8_t stop_value) {
    done_ = true;
    if (stop_mode_ == 0) return;
    stop_value_ = stop_value;
    storing_ = false;
    stop_mode_ = 0;
    if (OnComplete) OnComplete(*this);
}

bool TCommDriver::ConsumePending() {
    pending_ = false;
    // E.g. ReceiveUntil(buf, '\n', 10): a '\n' ends with stop value '\n', unstored and uncounted;
    // otherwise the tenth byte ends it with stop value 0.
    if (stop_mode_ == 1 && last_byte_ == stop_char_) {
        EndRequest(last_byte_);
        return true;
    }
    if (stop_mode_ >= 4) throw Exception("Internal Error: undefined stop condition");
    if (stop_mode_ == 0) return false;  // discarding
    // Bytes received without a buffer count too: a count request without one skips that many.
    if (storing_) *dest_++ = last_byte_;
    if (++received_ >= max_count_) {
        EndRequest(0);
        return true;
    }
    return false;
}

// The port is asked for one byte at a time, so only data[0] counts.
void TCommDriver::OnBytes(const uint8_t* data, size_t size, uint8_t& wanted, bool& paused) {
    std::lock_guard guard(lock_);
    wanted = 1;
    if (size == 0) return;
    last_byte_ = data[0];
    pending_ = true;
    if (!done_) ConsumePending();
    // Idle: the byte stays pending and the rest waits in the driver's queue.
    if (done_) paused = true;
}

void TCommDriver::StartRequest(uint8_t mode, uint8_t* buffer, uint32_t max_count, uint8_t stop_char,
                               bool use_pending) {
    bool active;
    {
        std::lock_guard guard(lock_);
        stop_mode_ = mode;
        dest_ = buffer;
        received_ = 0;
        max_count_ = max_count;
        stop_char_ = stop_char;
        storing_ = buffer != nullptr;
        done_ = false;
        // E.g. ReceiveCount(buf, 0) completes on the caller's thread with Received 0, before any
        // pending byte is looked at.
        if (mode != 0 && max_count == 0) {
            EndRequest(0);
            return;
        }
        // A pending byte exists only while reception is paused, so no byte handler runs now.
        if (pending_) {
            // The pending byte may end the request at once, such as a waiting stop byte.
            if (use_pending) ConsumePending();
            else pending_ = false;
        }
        active = !done_;
    }
    // Outside the driver's lock: the port's lock comes first on the manager's thread.
    if (active) port_.ContinueReceive();
}

void TCommDriver::ReceiveUntil(uint8_t* buffer, uint8_t stop_char, uint32_t max_count) {
    StartRequest(1, buffer, max_count, stop_char, true);
}

void TCommDriver::ReceiveCount(uint8_t* buffer, uint32_t count) {
    StartRequest(3, buffer, count, 0, true);
}

// Drops every byte, pending ones included, until the next request starts; it never completes.
void TCommDriver::Discard() { StartRequest(0, nullptr, 0, 0, true); }

void TCommDriver::SendBuffer(const void* data, size_t size) { port_.SendBuffer(data, size); }

TCommPortManager::TCommPortManager()
    : manager_(std::make_unique<runtime::TThreadManager>("CommPortManager")) {}

TCommPortManager::~TCommPortManager() = default;

std::unique_ptr<TCommDriver> TCommPortManager::NewDriver() {
    // The driver keeps only a raw pointer to the manager, which this object owns.
    return std::make_unique<TCommDriver>(manager_.get());
}

}  // namespace tarvik::links
