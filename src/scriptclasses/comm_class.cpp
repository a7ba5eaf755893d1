// The "Comm" class: buffers, sending, and receive waits handed over from the driver's thread.
#include "scriptclasses/comm_class.h"

#include <algorithm>
#include <limits>

#include "links/comm_driver.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_classes.h"

namespace tarvik::scriptclasses {
namespace {

// A negative capacity fails with the TStrBuf message; any other value becomes a size_t byte count.
size_t CheckedCapacity(int64_t capacity) {
    if (capacity < 0) throw Exception(Format("TStrBuf: invalid capacity %d", capacity));
    return static_cast<size_t>(capacity);
}

}  // namespace

// data_ holds all capacity bytes from the start and fill_ counts the valid ones, so the capacity
// stays fixed until Resize.
TStrBuf::TStrBuf(int64_t capacity) : data_(CheckedCapacity(capacity)) {}

void TStrBuf::Add(const std::string& text) {
    // Comparing against the free space (size minus fill_) avoids an overflowing sum: with capacity
    // 8 and fill 6, 3 bytes are refused and nothing is copied.
    if (text.size() > data_.size() - fill_) throw Exception("TStrBuf.Add: buffer overrun");
    std::copy(text.begin(), text.end(), data_.begin() + static_cast<ptrdiff_t>(fill_));
    fill_ += text.size();
}

// The size is checked against the whole capacity before fill_ is reset, so an oversized text
// leaves the old contents untouched.
void TStrBuf::Set(const std::string& text) {
    if (text.size() > data_.size()) throw Exception("TStrBuf.Add: buffer overrun");
    fill_ = 0;
    Add(text);
}

// first counts from 1, and values below 1 count as 1: with fill 5, Copy(2, 10) gives bytes 2 to 5
// (4 bytes). A count of 0 or less, or a start at or past the fill, gives an empty string.
std::string TStrBuf::Copy(int64_t first, int64_t count) const {
    const auto start = static_cast<uint64_t>(std::max<int64_t>(first, 1) - 1);
    if (count <= 0 || start >= fill_) return {};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), fill_ - start));
    return std::string(data_.begin() + static_cast<ptrdiff_t>(start), data_.begin() + static_cast<ptrdiff_t>(start + n));
}

// Shrinking cuts the fill to the new capacity; growing keeps the fill and adds unused bytes.
void TStrBuf::Resize(int64_t capacity) {
    data_.resize(CheckedCapacity(capacity));
    fill_ = std::min(fill_, data_.size());
}

// The driver calls OnComplete on its own thread; the hand_over_ task, started here, is what passes
// a completion on to the script wait.
TCommScriptObject::TCommScriptObject(links::TCommPortManager& manager) : driver_(manager.NewDriver()) {
    driver_->OnComplete = [this](links::TCommDriver&) { OnComplete(); };
    hand_over_.OnExecute = [this](runtime::TMxTask& task) { HandOver(task); };
    hand_over_.Start();
}

TCommScriptObject::~TCommScriptObject() {
    // The driver's lock is held while it writes into a buffer and while it calls OnComplete,
    // so once Discard has taken it, neither happens any more.
    driver_->Discard();
    driver_.reset();
}

// Everything is checked before the driver is configured; the baud rate must lie between 1 and the
// uint32 maximum, and Open comes after both settings.
void TCommScriptObject::Open(const std::string& port, int64_t baud_rate) {
    if (driver_->IsOpen()) throw Exception("port is already open");
    if (baud_rate <= 0 || baud_rate > std::numeric_limits<uint32_t>::max())
        throw Exception(Format("%s.Open: invalid baud rate %d", kClassName, baud_rate));
    driver_->SetBaudRate(static_cast<uint32_t>(baud_rate));
    driver_->SetPortName(port);
    driver_->Open();
}

// Closing a port that is not open does nothing.
void TCommScriptObject::Close() {
    if (driver_->IsOpen()) driver_->Close();
}

// Buffers are never removed, so a returned index, counting from 0, stays valid for the object's
// life. The unique_ptr keeps each TStrBuf at a fixed address while the vector grows, which
// receive_buffer_ and the driver's receive memory need.
int64_t TCommScriptObject::CreateBuffer(int64_t capacity) {
    buffers_.push_back(std::make_unique<TStrBuf>(capacity));
    return static_cast<int64_t>(buffers_.size()) - 1;
}

TStrBuf& TCommScriptObject::Buffer(int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= buffers_.size())
        throw Exception(Format("%s.Buffer: index (%d) out of bounds (%d)", kClassName, index, buffers_.size()));
    return *buffers_[static_cast<size_t>(index)];
}

void TCommScriptObject::Send(const std::string& bytes) { driver_->SendBuffer(bytes.data(), bytes.size()); }

// Each wait runs this method twice: the first run pops the operands and starts the receive, and
// the run after the wait ends goes to FinishWait. Operands are popped in reverse, so a script
// passes buffer, time-out and then count or stop text.
void TCommScriptObject::WaitFor(TContextInterface& context, bool by_count) {
    if (RunAgain(context)) {
        FinishWait(context);
        return;
    }
    const char* method = by_count ? "WaitForCount" : "WaitForChar";
    int64_t count = 0;
    std::string stop;
    // A negative count is treated as 0.
    if (by_count) count = std::max<int64_t>(context.PopInteger(), 0);
    else stop = context.PopString();
    int64_t timeout = context.PopInteger();
    const int64_t buffer = context.PopInteger();
    if (!by_count && stop.empty()) throw Exception(Format("%s.%s: empty stop text", kClassName, method));
    if (!driver_->IsOpen()) throw Exception(Format("%s.%s: port is not open", kClassName, method));
    // A negative buffer index receives with no buffer: the driver gets null memory and the limit
    // kWaitForever.
    TStrBuf* target = buffer < 0 ? nullptr : &Buffer(buffer);
    // A time-out of 0 means no limit; any other value is clamped to the range 0 to kWaitForever.
    if (timeout == 0) timeout = kWaitForever;
    const auto ms = static_cast<int32_t>(std::clamp<int64_t>(timeout, 0, kWaitForever));
    {
        // The state is set under the lock before the receive starts, so an OnComplete from the
        // driver's thread counts for this request.
        std::lock_guard guard(lock_);
        receive_ = TReceive::Receiving;
        receive_buffer_ = target;
    }
    try {
        // Armed before the request starts: a pending byte may end it inside this call.
        wait_.Begin(
            context,
            [&] {
                uint8_t* memory = target ? target->Memory() : nullptr;
                // The limit keeps the driver inside the buffer: with capacity 16, WaitForCount 100
                // receives at most 16 bytes. WaitForChar stops at the first character of the stop
                // text only.
                const uint32_t limit = target ? static_cast<uint32_t>(std::min<size_t>(target->Capacity(), kWaitForever))
                                              : static_cast<uint32_t>(kWaitForever);
                if (by_count)
                    driver_->ReceiveCount(memory, static_cast<uint32_t>(std::min<int64_t>(count, limit)));
                else
                    driver_->ReceiveUntil(memory, static_cast<uint8_t>(stop[0]), limit);
            },
            1, ms);
    } catch (...) {
        // When Begin or the driver throws, the state is set back to Idle so that a late completion
        // is not counted.
        std::lock_guard guard(lock_);
        receive_ = TReceive::Idle;
        throw;
    }
}

// The state goes to Idle under the lock first, so a completion racing with this call no longer
// counts. On a time-out the pending receive is discarded, but the bytes received so far still
// become the buffer's fill. SetWaitData(0) makes the next call start a new wait, and expired_ is
// what GetExpired answers.
void TCommScriptObject::FinishWait(TContextInterface& context) {
    bool completed;
    TStrBuf* target;
    {
        std::lock_guard guard(lock_);
        completed = receive_ == TReceive::Completed;
        target = receive_buffer_;
        receive_ = TReceive::Idle;  // a completion from now on is too late
    }
    const uint32_t received = driver_->Received();
    if (!completed) driver_->Discard();
    if (target) target->SetFill(received);
    wait_.Forget();
    expired_ = !completed;
    context.SetWaitData(0);
}

// Runs on the driver's thread; only a request still Receiving becomes Completed, and the event
// wakes hand_over_.
void TCommScriptObject::OnComplete() {
    std::lock_guard guard(lock_);
    if (receive_ != TReceive::Receiving) return;
    receive_ = TReceive::Completed;
    completed_.SetState(true);
}

// The event is reset before the state is read, so a completion arriving after the check leaves the
// event set and WaitFor returns at once instead of missing it.
void TCommScriptObject::HandOver(runtime::TMxTask& task) {
    completed_.SetState(false);
    bool completed;
    {
        std::lock_guard guard(lock_);
        completed = receive_ == TReceive::Completed;
    }
    // The method's second run collects the outcome; a wait that expired meanwhile is not
    // continued (TScriptWait continues only the wait it armed).
    if (completed) wait_.Continue();
    task.WaitFor(completed_, runtime::kNoTimeout);
}

namespace {

using C = TCommScriptObject;

// Each lambda pops the script's arguments last first; Open pops the baud rate and then the port
// name.
const TScriptMethod<C> kCommMethods[] = {
    {"Open",
     [](C& o, TContextInterface& c) {
         const int64_t baud = c.PopInteger();
         o.Open(c.PopString(), baud);
     }},
    {"Close", [](C& o, TContextInterface&) { o.Close(); }},
    {"CreateBuffer", [](C& o, TContextInterface& c) { c.PushInteger(o.CreateBuffer(c.PopInteger())); }},
    {"SetBuffer",
     [](C& o, TContextInterface& c) {
         // The text is popped before the index because the script passes the index first.
         const std::string text = c.PopString();
         o.Buffer(c.PopInteger()).Set(text);
     }},
    {"GetBuffer", [](C& o, TContextInterface& c) { c.PushString(o.Buffer(c.PopInteger()).Text()); }},
    {"ClearBuffer", [](C& o, TContextInterface& c) { o.Buffer(c.PopInteger()).Clear(); }},
    {"AddToBuffer",
     [](C& o, TContextInterface& c) {
         const std::string text = c.PopString();
         o.Buffer(c.PopInteger()).Add(text);
     }},
    {"CopyBuffer",
     [](C& o, TContextInterface& c) {
         // The script passes buffer index, first position and count; they are popped in reverse.
         const int64_t count = c.PopInteger();
         const int64_t first = c.PopInteger();
         c.PushString(o.Buffer(c.PopInteger()).Copy(first, count));
     }},
    {"ResizeBuffer",
     [](C& o, TContextInterface& c) {
         const int64_t capacity = c.PopInteger();
         o.Buffer(c.PopInteger()).Resize(capacity);
     }},
    {"BufferCount", [](C& o, TContextInterface& c) { c.PushInteger(static_cast<int64_t>(o.Buffer(c.PopInteger()).Fill())); }},
    {"SendBuffer", [](C& o, TContextInterface& c) { o.Send(o.Buffer(c.PopInteger()).Text()); }},
    {"SendString", [](C& o, TContextInterface& c) { o.Send(c.PopString()); }},
    {"WaitForChar", [](C& o, TContextInterface& c) { o.WaitFor(c, false); }},
    {"WaitForCount", [](C& o, TContextInterface& c) { o.WaitFor(c, true); }},
    {"WaitForCharSet", [](C&, TContextInterface&) { throw Exception("not yet implemented"); }},
    {"GetExpired", [](C& o, TContextInterface& c) { c.PushBoolean(o.Expired()); }},
};

// An object can be created only while a TCommPortManager is registered in the application context.
std::unique_ptr<C> CreateComm(TContextInterface&, intptr_t) {
    links::TCommPortManager* manager = platform::AppContext().Find<links::TCommPortManager>();
    if (!manager) throw Exception("TCommScriptClass.CreateObject: no serial port manager");
    return std::make_unique<C>(*manager);
}

}  // namespace

script::TScriptClass& CommScriptClass() {
    static auto* cls = new TNativeScriptClass<C>("TCommScriptClass", kCommMethods, CreateComm, TUnknownMethod::Fail);
    return *cls;
}

}  // namespace tarvik::scriptclasses
