// The Talk service's connection steps and the reader of the Talk server's answers.
#include <algorithm>
#include <charconv>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/guarded_step.h"
#include "links/link_status.h"
#include "platform/exception.h"
#include "platform/hex_dump.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "runtime/message.h"
#include "talk/talk_error_text.h"
#include "talk/talk_pattern.h"
#include "talk/talk_service.h"

namespace tarvik::talk {

namespace {

// Fixed request telegrams of the login sequence. SendOwnTelegram stores the first byte of each as
// own_command_, and HandleTelegramAnswer matches the answer's first byte against it.
const Telegram kLoginTelegram("\x01", 1);
const Telegram kUserPasswordRead("\x50\x19\xE8\x5D", 4);
const Telegram kServicePasswordRead("\x00\x33\xA8\x3F", 4);
const Telegram kFirmwareRead("\x30\x48\x07\x20\x20", 5);

// Field widths read out of answers. The fields start at offset 2, after the command byte (0) and
// the status byte (1).
constexpr size_t kPasswordBytes = 16;
constexpr size_t kFirmwareBytes = 32;
constexpr size_t kDeviceNameBytes = 16;

std::string_view Bytes(const Telegram& t, size_t offset, size_t count) {
    // An offset past the end gives an empty view, and substr clips the count. A 10-byte response
    // read at offset 2 for 16 bytes gives 8 bytes.
    return offset >= t.size() ? std::string_view() : std::string_view(t).substr(offset, count);
}

// Keeps everything before the first NUL, or the whole view when it has no NUL.
std::string CutAtZero(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

bool KnownUser(const std::string& upper) {
    // Compared against upper-case names because UserName upper-cases the device variable. An empty
    // name, meaning no user, also passes.
    return upper.empty() || upper == "USER" || upper == "SERVICE" || upper == "DEVELOPER";
}

}  // namespace

std::string TTalkService::UserName() const { return UpperCase(Device().GetVariable("UserName")); }

void TTalkService::Send(runtime::TMxMessage* message, uint16_t node, uint8_t kind) {
    // The writer lets go of the message before the queue takes it, so a later writer call cannot
    // touch a message that has been sent. answer_ goes back to None so that the waiting step sees
    // only the answer to this request.
    message->SetDestination(node, server_domain_, kind);
    writer_.SetMessage(nullptr);
    answer_ = TTalkAnswer::None;
    queue_.SendMessage(message);  // the dispatcher releases it when it raises
}

void TTalkService::SendCommand(const std::vector<std::string>& fields, uint8_t kind) {
    // fields[0] is the command and the rest are parameters. fields.at(0) raises on an empty list.
    // Any raise releases the unsent message and detaches the writer before it rethrows, so nothing
    // leaks.
    runtime::TMxMessage* message = writer_.NewMessage();
    try {
        writer_.PutCommand(fields.at(0));
        for (size_t i = 1; i < fields.size(); ++i) writer_.PutParameter(fields[i]);
    } catch (...) {
        writer_.SetMessage(nullptr);
        runtime::MxReleaseMessage(message);
        throw;
    }
    Send(message, command_node_, kind);
}

void TTalkService::SendOwnTelegram(const Telegram& telegram, uint8_t kind) {
    runtime::TMxMessage* message = writer_.NewMessage();
    // Remembers the telegram's first byte, or 0 for an empty telegram, so that only an answer
    // starting with that byte is taken.
    PutRequestLine(writer_, 0xFF, device_index_, telegram);
    own_command_ = telegram.empty() ? 0 : static_cast<uint8_t>(telegram[0]);
    Send(message, static_cast<uint16_t>(request_node_), kind);
}

// Stores the text and moves to the error step 11. Because it does not Wait, the signal stays as it
// is and step 11 runs at the next turn.
void TTalkService::Fail(std::string text) {
    error_text_ = std::move(text);
    step_ = 11;
}

bool TTalkService::TakeGeometry(uint8_t addr_size, uint8_t data_size, uint8_t addr_increment, uint8_t max_telegram) {
    // Every pattern lays its fields out with these: a value they cannot use is refused here.
    if (addr_size < 1 || addr_size > 4 || data_size < 1 || data_size > 4 || max_telegram < addr_size + 1 + data_size) {
        error_text_ = Format("Login aborted! Invalid device geometry. AddrSize %d, DataSize %d, AddrIncrement %d, MaxTelegram %d",
                             addr_size, data_size, addr_increment, max_telegram);
        return false;
    }
    addr_size_ = addr_size;
    data_size_ = data_size;
    addr_increment_ = addr_increment;
    max_telegram_ = max_telegram;
    return true;
}

// login_data_ must be exactly 8 characters, read as four two-character fields passed through
// ParseHexText with a limit of 0xFF. In order they give the address size, data size, address
// increment and maximum telegram.
bool TTalkService::TakeLoginData() {
    uint32_t fields[4] = {};
    bool ok = login_data_.size() == 8;
    for (size_t i = 0; ok && i < 4; ++i) ok = ParseHexText(std::string_view(login_data_).substr(2 * i, 2), fields[i], 0xFF);
    if (!ok) {
        error_text_ = Format("Login aborted! Invalid device geometry. LoginData '%s'", login_data_);
        return false;
    }
    if (!TakeGeometry(static_cast<uint8_t>(fields[0]), static_cast<uint8_t>(fields[1]), static_cast<uint8_t>(fields[2]),
                      static_cast<uint8_t>(fields[3])))
        return false;
    // These presets stand in for what StoreByStep takes from a login answer, because with login
    // data no login telegram is sent.
    info_byte_ = 0x20;
    words_ = {};
    flash_base_addr_ = 0;
    device_name_.clear();
    return true;
}

void TTalkService::ConnectStep(runtime::TMxTask& task) {
    // A raise in any step but 11 becomes Fail plus a set signal, so step 11 runs next. A raise
    // inside step 11 stops at step 0 in the Error state. Either way the task waits on the signal
    // with no timeout.
    devices::GuardedStep([this] { RunStep(); },
                         [this](const std::string& message) {
                             if (step_ == 11) {  // the error path itself failed: give up there
                                 step_ = 0;
                                 SetState(devices::TServiceState::Error);
                                 Wait();
                                 return;
                             }
                             Fail(message);
                             connect_signal_.SetState(true);
                         });
    task.WaitFor(connect_signal_, runtime::kNoTimeout);
}

// One connection step. A step that sends a request waits for the reader to set the signal;
// a step that only moves on leaves the signal set, so the next step runs at the next turn.
void TTalkService::RunStep() {
    // Read once, so that every branch of a step judges the same value.
    const TTalkAnswer answer = answer_;
    switch (step_) {
        // Step 0 is idle: Wait keeps the task asleep until a step is set and the signal raised.
        case 0:
            Wait();
            break;
        case 1:
            connected_ = false;
            online_ = false;
            // A name the controller has no password read for is refused before anything is sent.
            if (!KnownUser(UserName())) {
                Fail("Unknown login ID!");
                break;
            }
            // Step 1 asks the server to open the port with the MAC id and the message kind for
            // unsolicited frames. HandleAnswer handles the reply only in step 2.
            SendCommand({"OpenDevice", port_name_, HexText(mac_id_), HexText(kKindUnsolicited)}, kKindOpenDevice);
            Wait();
            step_ = 2;
            break;
        case 2:
            if (answer == TTalkAnswer::None) Wait();
            else if (answer == TTalkAnswer::Success) {
                connected_ = true;
                // OTP1 and OTP2 skip the firmware and password reads and go straight to the login
                // in step 7. Every other port reads the firmware in step 5.
                step_ = (port_name_ == "OTP1" || port_name_ == "OTP2") ? 7 : 5;
            } else step_ = 11;
            break;
        case 3:
            // Step 3: USER reads the user password, and any other name reads the service password.
            SendOwnTelegram(UserName() == "USER" ? kUserPasswordRead : kServicePasswordRead, kKindPasswordRead);
            Wait();
            step_ = 4;
            break;
        case 4:
            if (answer == TTalkAnswer::None) Wait();
            else if (answer == TTalkAnswer::Success) {
                // Step 4 compares the password that StoreByStep cut at its first NUL with the
                // device variable Password, as plain strings.
                if (password_ != Device().GetVariable("Password")) Fail("Wrong password!");
                else step_ = 7;
            } else step_ = 11;
            break;
        case 5:
            SendOwnTelegram(kFirmwareRead, kKindFirmwareRead);
            Wait();
            step_ = 6;
            break;
        case 6:
            if (answer == TTalkAnswer::None) Wait();
            else if (answer == TTalkAnswer::Success) {
                std::string user = UserName();
                // DEVELOPER and the empty name skip the password check. USER and SERVICE go on to
                // step 3.
                step_ = (user == "DEVELOPER" || user.empty()) ? 7 : 3;
            } else step_ = 11;
            break;
        case 7:
            // Without login data the login telegram is sent and step 8 takes the geometry from its
            // answer. With login data the geometry comes from the text and the service is online
            // at once.
            if (login_data_.empty()) {
                SendOwnTelegram(kLoginTelegram, kKindLogin);
                Wait();
                step_ = 8;
            } else if (TakeLoginData()) {
                online_ = true;
                step_ = 0;
                SetState(devices::TServiceState::Started);
            } else step_ = 11;
            break;
        case 8:
            if (answer == TTalkAnswer::None) Wait();
            else if (answer == TTalkAnswer::Success) {
                step_ = 0;
                SetState(devices::TServiceState::Started);
            } else step_ = 11;
            break;
        case 9:
            // Only a device this service opened is closed: another index may be another's device.
            if (connected_) {
                SendCommand({"CloseDevice", HexText(device_index_)}, kKindCloseDevice);
                Wait();
                step_ = 10;
            } else {
                step_ = 0;
                SetState(devices::TServiceState::Stopped);
            }
            break;
        case 10:
        // Step 10 (after step 9) and step 13 (after step 12) share this handling. On success step
        // 10 ends Stopped and step 13 ends Started. On failure both go to step 11.
        case 13:
            if (answer == TTalkAnswer::None) {
                Wait();
                break;
            }
            {
            // Closed or not, the device is no longer this service's to close again.
            const bool stopping = step_ == 10;
            connected_ = false;
            online_ = false;
            if (answer == TTalkAnswer::Failure) step_ = 11;
            else {
                step_ = 0;
                SetState(stopping ? devices::TServiceState::Stopped : devices::TServiceState::Started);
            }
            }
            break;
        case 11:
            // If a device is still open, step 9 runs next to close it. It runs without Wait, so it
            // comes at the next turn; otherwise the task goes idle. The step is set before the
            // message box.
            SetState(devices::TServiceState::Error);
            debuglog::LogError(error_text_);
            step_ = connected_ ? 9 : 0;
            if (step_ == 0) Wait();
            platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, error_text_, {platform::TMsgDlgButton::OK});
            break;
        case 12:
            // Unlike step 9, step 12 closes the device whatever connected_ says.
            SendCommand({"CloseDevice", HexText(device_index_)}, kKindCloseDevice);
            Wait();
            step_ = 13;
            break;
        default:
            // An unknown step raises. ConnectStep's handler turns the raise into step 11.
            throw Exception(Format("%s.ConnectStep: wrong step %d", ClassName(), step_));
    }
}

void TTalkService::ReaderStep(runtime::TMxTask& task) {
    // Takes one message per turn. A raise in its handling stays inside GuardedStep. The reader is
    // detached before the message is released so it never points at freed memory, and then the
    // task waits on the queue again.
    runtime::TMxMessage* message = queue_.GetMessage();
    if (message) {
        devices::GuardedStep([&] { HandleAnswer(*message); });
        reader_.SetMessage(nullptr);
        runtime::MxReleaseMessage(message);
    }
    task.WaitFor(queue_, runtime::kNoTimeout);
}

void TTalkService::HandleAnswer(runtime::TMxMessage& message) {
    // Only the allowed steps take the answer. Any other step logs it (naming the first allowed
    // step) and drops it without raising the signal.
    auto only_in = [&](std::initializer_list<uint8_t> steps) {
        for (uint8_t s : steps)
            if (step_ == s) return true;
        debuglog::LogWarning(Format("%s: answer of kind %d only in step %d", ClassName(), message.Kind, *steps.begin()));
        return false;
    };
    std::string field;
    reader_.SetMessage(&message);
    switch (message.Kind) {
        case kKindOpenDevice: {
            if (!only_in({2})) return;
            // The first GetCommand skips the command echo. The first parameter is "OK" or not. On
            // OK the next parameter is the device index; otherwise it is the error text.
            reader_.GetCommand(field);
            reader_.GetParameter(field);
            if (field == "OK") {
                reader_.GetParameter(field);
                uint32_t index = 0;
                // The whole field must be decimal digits: "12" gives 12, while "", "12a" or a
                // value too large for uint32_t raise.
                auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), index);
                if (field.empty() || ec != std::errc() || end != field.data() + field.size())
                    throw Exception(Format("%s: OpenDevice answered the index '%s'", ClassName(), field));
                device_index_ = index;
                answer_ = TTalkAnswer::Success;
            } else {
                reader_.GetParameter(field);
                error_text_ = field;
                answer_ = TTalkAnswer::Failure;
            }
            connect_signal_.SetState(true);
            return;
        }
        case kKindCloseDevice:
            if (!only_in({10, 13})) return;
            reader_.GetCommand(field);
            reader_.GetParameter(field);
            if (field == "OK") answer_ = TTalkAnswer::Success;
            else {
                reader_.GetParameter(field);
                error_text_ = field;
                answer_ = TTalkAnswer::Failure;
            }
            connect_signal_.SetState(true);
            return;
        case kKindLogin:
            if (!only_in({8})) return;
            HandleTelegramAnswer(message);
            return;
        // Not checked by step. HandleTelegramAnswer decides instead by comparing the answer's
        // first byte with own_command_.
        case kKindPasswordRead:
        case kKindFirmwareRead:
            HandleTelegramAnswer(message);
            return;
        case kKindUnsolicited:
            // Unsolicited frames go to the listeners in every step.
            HandleUnsolicited(message);
            return;
        default:
            debuglog::LogWarning(Format("%s: message of unknown kind %d released", ClassName(), message.Kind));
            return;
    }
}

// Derives one status. A line that cannot be read, a response shorter than 2 bytes, or a first byte
// other than own_command_ each count as malformed. Otherwise the status is byte 1. For example, a
// response of own_command_, 0 and then data is stored. The signal is raised in every case.
void TTalkService::HandleTelegramAnswer(runtime::TMxMessage& message) {
    TAnswerLine line;
    if (ReadAnswerLine(reader_, line) != TLineResult::Ok) line.Status = links::kMalformed;
    if (line.Status == 0 && line.Response.size() < 2) line.Status = links::kMalformed;
    // Another telegram's answer is not this one's.
    if (line.Status == 0 && static_cast<uint8_t>(line.Response[0]) != own_command_) {
        debuglog::LogWarning(Format("%s: the answer %s does not belong to the request %s; refused", ClassName(),
                                    HexDump(line.Response), HexByte(own_command_)));
        line.Status = links::kMalformed;
    }
    if (line.Status == 0) line.Status = static_cast<uint8_t>(line.Response[1]);
    if (line.Status == 0) {
        // StoreByStep may still turn a zero status into Failure when the login geometry is
        // refused.
        StoreByStep(line.Response);
    } else {
        // The text depends on the message kind and on the firmware text stored in step 6, so a
        // 0xC0 on the password read can quote it.
        error_text_ = TalkErrorText(line.Status, message.Kind, port_name_, firmware_text_);
        answer_ = TTalkAnswer::Failure;
        debuglog::LogInfo("Error in TalkService.Work");
    }
    connect_signal_.SetState(true);
}

void TTalkService::StoreByStep(const Telegram& response) {
    // The field taken depends on the current step. In other steps nothing is stored, but the
    // answer still counts as Success.
    switch (step_) {
        case 4:
            password_ = CutAtZero(Bytes(response, 2, kPasswordBytes));
            break;
        case 6: {
            std::string text = CutAtZero(Bytes(response, 2, kFirmwareBytes));
            while (!text.empty() && (text.back() == ' ' || text.back() == '\xFF')) text.pop_back();
            firmware_text_ = text;
            break;
        }
        case 8: {
            // Layout: byte 2 is the info byte, bytes 3 to 6 the geometry, bytes 7 to 14 four
            // 2-byte little-endian words, byte 15 on the flash base of addr_size bytes, then the
            // name. With addr_size 4 the name starts at byte 19.
            const uint8_t addr_size = static_cast<uint8_t>(GetLE(response, 3, 1));
            if (!TakeGeometry(addr_size, static_cast<uint8_t>(GetLE(response, 4, 1)), static_cast<uint8_t>(GetLE(response, 5, 1)),
                              static_cast<uint8_t>(GetLE(response, 6, 1)))) {
                // TakeGeometry has set error_text_. Returning here skips the Success at the end
                // and leaves the earlier device fields as they were.
                answer_ = TTalkAnswer::Failure;
                return;
            }
            // A shorter answer reads as 0 from where it ends: the geometry above decides.
            info_byte_ = static_cast<uint8_t>(GetLE(response, 2, 1));
            for (size_t i = 0; i < 4; ++i) words_[i] = static_cast<uint16_t>(GetLE(response, 7 + 2 * i, 2));
            flash_base_addr_ = GetLE(response, 15, addr_size);
            device_name_ = CutAtZero(Bytes(response, 15 + addr_size, kDeviceNameBytes));
            online_ = true;
            break;
        }
        default:
            break;
    }
    answer_ = TTalkAnswer::Success;
}

void TTalkService::HandleUnsolicited(const runtime::TMxMessage& message) {
    const Telegram frame = message.GetText();
    // An empty frame has no command byte to match, so it goes to no listener.
    if (frame.empty()) return;
    // A snapshot: a listener may detach itself or another while being told.
    const std::vector<TTalkListener*> snapshot = listeners_;
    for (TTalkListener* l : snapshot) {
        // Skips any listener that an earlier handler in this pass has detached.
        if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
        if (l->Command == static_cast<uint8_t>(frame[0]) && l->OnFrame) {
            // The handler is called through a copy, so a listener that clears its OnFrame while
            // running keeps the running function alive. GuardedStep keeps one failing listener
            // from stopping the rest.
            TTalkListener::FrameEvent on_frame = l->OnFrame;
            devices::GuardedStep([&] { on_frame(frame); });
        }
    }
}

}  // namespace tarvik::talk
