// TCommPort over the platform's serial line and the runtime's thread manager.
#include "links/comm_port.h"

#include "links/port_names.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "runtime/thread_manager.h"

namespace tarvik::links {

TCommPort::TCommPort() = default;

TCommPort::~TCommPort() {
    try {
        ClosePort();
    } catch (const std::exception& e) {
        platform::ReportInternalError(e.what());
    }
}

void TCommPort::OpenPort(runtime::TThreadManager& manager) {
    if (IsOpen()) throw Exception(Format("%s.OpenPort: port %s is already open", ClassName(), PortName));
    wanted_ = 1;
    platform::SerialSettings settings;
    settings.baud = BaudRate;
    settings.byte_size = ByteSize;
    settings.parity = Parity;
    settings.stop_bits = StopBits;
    auto line = platform::SerialLine::Open(ProcessPortNames().Resolve(PortName), PortName, settings);
    std::lock_guard guard(receive_lock_);
    paused_ = false;
    hung_up_ = false;
    // The client before the line becomes the port's: when the manager has none left, the line
    // closes again here and the port stays closed.
    runtime::TThreadClient& client = manager.NewThreadClient([this](runtime::TThreadClient&) { DoReceive(); });
    line_ = std::move(line);
    client_ = &client;
    client_->Watch(line_->Descriptor());
}

void TCommPort::ClosePort() {
    if (!IsOpen()) return;
    // Released first: once it returns no receive callback runs, so the line may go.
    client_->Release();
    client_ = nullptr;
    line_.reset();
}

void TCommPort::Send(const std::string& bytes) {
    if (!line_ || !line_->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        throw Exception("TRsPort.Send: an error occured!");
}

void TCommPort::SendBuffer(const void* data, size_t size) {
    if (!line_ || !line_->Write(static_cast<const uint8_t*>(data), size))
        throw Exception("TRsPort.SendBuffer: an error occured!");
}

void TCommPort::SetBreak(bool on) {
    if (line_) line_->SetBreak(on);
}

bool TCommPort::HungUp() const {
    std::lock_guard guard(receive_lock_);
    return hung_up_;
}

void TCommPort::ContinueReceive() {
    std::lock_guard guard(receive_lock_);
    if (!paused_ || !client_) return;
    paused_ = false;
    client_->SetPaused(false);
    client_->Signal();
}

void TCommPort::ReceiveArrived(const std::function<void()>& after) {
    std::lock_guard guard(receive_lock_);
    DoReceive();
    if (after) after();
}

void TCommPort::DoReceived() {
    wanted_ = 1;
    if (OnReceive) OnReceive(receive_buffer_, receive_length_, wanted_, paused_);
}

void TCommPort::DoReceive() {
    std::lock_guard guard(receive_lock_);
    // An event that was on its way when the receiver paused: the resume signals again.
    if (paused_ || !line_) return;
    size_t n = 0;
    do {
        size_t available = line_->Available();
        if (available == 0) {
            if (line_->HungUp() && !hung_up_) {
                hung_up_ = true;
                platform::ReportInternalError(
                    Format("%s: port %s was closed by the other side", ClassName(), PortName));
            }
            break;
        }
        n = line_->Read(receive_buffer_, std::min<size_t>(available, wanted_));
        receive_length_ = n;
        if (n == 0) break;
        DoReceived();
        if (wanted_ == 0) wanted_ = 1;
    } while (!paused_);
    if (paused_) client_->SetPaused(true);
}

}  // namespace tarvik::links
