// The simulated controller's answers: login reads and geometry, status, memory, flash, the
// information list, texts and parameters by UPID.
#include "sim/controller/controller.h"

#include <algorithm>

#include "sim/controller/info_list.h"
#include "sim/firmware/firmware_image.h"

namespace tarvik::sim {

namespace {

// Every answer starts with the request's command byte and a status byte; each failing handler
// answers with only these two bytes.
Bytes Reply(uint8_t command, uint8_t status) { return Bytes{command, status}; }

// Appends exactly `size` bytes: the text cut to `size`, then `pad` bytes to fill. "ABC" with size
// 5 gives 'A' 'B' 'C' and two pad bytes.
void PutPadded(Bytes& out, const std::string& text, size_t size, uint8_t pad) {
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), size)));
    out.resize(out.size() + (size - std::min(text.size(), size)), pad);
}

// The login sequence's reads, recognised by their exact bytes whatever the address size.
const Bytes kFirmwareRead{0x30, 0x48, 0x07, 0x20, 0x20};
const Bytes kUserPasswordRead{0x50, 0x19, 0xE8, 0x5D};
const Bytes kServicePasswordRead{0x00, 0x33, 0xA8, 0x3F};

// What the controller logs itself: the firmware's start (a message of the system), and a refused
// target position (an error of the motion module).
constexpr uint16_t kSystemSource = 1, kMotionSource = MotionInterface::kMotionSource;
// kFirmwareStarted is logged by the system source at construction and after each successful start;
// kMotionRefused goes to the error ring when a target-position write is refused.
constexpr uint16_t kFirmwareStarted = 0x101, kMotionRefused = 0x31;
constexpr uint16_t kTargetPositionUpid = 6031;

// This value is read once at construction and written as the motion module's selector.
constexpr uint16_t kConfiguredSelectorUpid = 5200;
constexpr uint16_t kOperationEnabledBit = 0x2000;  // status telegram bit while the drive is enabled

// Gives 0 for an unknown UPID, a size-0 parameter or RAM bytes whose count differs from the size.
// Otherwise the RAM bytes are read little-endian and sign-extended when the parameter is signed:
// FE FF gives -2 when signed and 65534 when unsigned.
int64_t ParameterValue(const ParameterStore& store, uint16_t upid) {
    const SimParameter* p = store.Find(upid);
    if (!p || p->size == 0 || p->ram.size() != p->size) return 0;
    const uint64_t raw = LittleEndianValue(reinterpret_cast<const uint8_t*>(p->ram.data()), p->size);
    return p->is_signed ? SignExtend(raw, p->size) : static_cast<int64_t>(raw);
}

bool IsTargetWrite(const Bytes& request) {
    // A parameter write whose UPID, in bytes 2 and 3 little-endian, is the target position; 4
    // bytes are needed to read that UPID.
    return request.size() >= 4 && request[0] == 0x89 && (request[2] | request[3] << 8) == kTargetPositionUpid;
}

// Word and block reads and writes, set-bit, and the copy of RAM to flash.
bool IsRamCommand(uint8_t command) {
    // For these commands, Answer refreshes the motor's RAM mirror before dispatching and takes its
    // writes afterwards. 0x33 also counts as a flash command, since it reads RAM and programs
    // flash.
    return command == 0x10 || command == 0x11 || command == 0x13 || command == 0x30 || command == 0x31 || command == 0x33;
}

bool IsFlashCommand(uint8_t command) { return command == 0x12 || command == 0x32 || command == 0x23 || command == 0x33; }

}  // namespace

// Members are built in declaration order, and motor_, the scope sources, scope_ and logs_ each
// take references to members built before them; this is why the class cannot be copied.
Controller::Controller(Model model)
    : model_(std::move(model)),
      parameters_(model_.parameters),
      memory_(model_.data_size, model_.addr_increment, MemoryMap{.flash_base = model_.flash_base}),
      motor_(memory_, model_.motor, MotionHost{
          .parameter = [this](uint16_t upid) { return ParameterValue(parameters_, upid); },
          .set_parameter =
              [this](uint16_t upid, int64_t value) {
                  // Writes by building a 0x89 telegram (sub 1, the UPID little-endian, the value
                  // in the parameter's size) and passing it to parameters_.Write, so the store's
                  // own checks apply. For example, UPID 0x0102 of size 2 with value -1 becomes 89
                  // 01 02 01 FF FF, and the write succeeds only when the answer's status is 0.
                  const SimParameter* p = parameters_.Find(upid);
                  if (!p || p->size == 0) return false;
                  Bytes request{0x89, 1, static_cast<uint8_t>(upid), static_cast<uint8_t>(upid >> 8)};
                  PutLittleEndian(request, static_cast<uint64_t>(value), p->size);
                  const Bytes answer = parameters_.Write(request);
                  return answer.size() >= 2 && answer[1] == 0;
              },
          .log = [this](bool error, uint16_t code, uint16_t value) {
              // Motion entries carry kMotionSource, the operating time at clock_us_, and the value
              // in the first of the two value slots.
              logs_.Log(error ? LogRing::Errors : LogRing::Messages,
                        LogEntry{kMotionSource, code, OperatingTimeAt(model_.operating_hours, clock_us_), {value, 0}});
          }}),
      stored_values_(parameters_, memory_),
      motor_values_(motor_, stored_values_),
      scope_(memory_, model_.addr_size, motor_values_),
      logs_(memory_, scope_.BufferAddress(0)),
      status_word_(model_.status_word) {
    // The firmware image is loaded into memory before anything reads flash, so Start and
    // RestartFromFlash can find it there.
    LoadImage(memory_, BuildFirmwareImage(model_, parameters_.Text(kFirmwareTextUpid)));
    // running_ starts as the tree names of the model's type-5 information nodes; RestartFromFlash
    // compares the modules in flash with it.
    for (const SimInfoNode& node : model_.info_list)
        if (node.type == 5) running_.push_back(node.tree_name);
    motor_.SetOperatingHours(model_.operating_hours);
    motor_.Motion().WriteSelector(static_cast<uint16_t>(ParameterValue(parameters_, kConfiguredSelectorUpid)));
    // The model's stored entries are logged before the start message, so the start message is the
    // newest message entry.
    for (const LogEntry& e : model_.message_log) logs_.Log(LogRing::Messages, e);
    for (const LogEntry& e : model_.error_log) logs_.Log(LogRing::Errors, e);
    LogNow(LogRing::Messages, kSystemSource, kFirmwareStarted);
}

void Controller::LogNow(LogRing ring, uint16_t id, uint16_t code) {
    // The timestamp is computed from the model's operating hours and the current clock_us_.
    logs_.Log(ring, LogEntry{id, code, OperatingTimeAt(model_.operating_hours, clock_us_), {}});
}

uint32_t Controller::AddressAt(const Bytes& request, size_t offset) const {
    uint32_t address = 0;
    // Assembles addr_size bytes from `offset`, least significant first, using at most 4 of them;
    // with addr_size 2, bytes 34 12 give 0x1234. Callers check the length before calling.
    for (size_t i = 0; i < model_.addr_size && i < 4; ++i)
        address |= static_cast<uint32_t>(request[offset + i]) << (8 * i);
    return address;
}

int64_t Controller::WorkTimeUs(const Bytes& request) const {
    // Flash commands take flash_time_ms converted to microseconds (500 ms gives 500000); every
    // other command answers at once.
    return !request.empty() && IsFlashCommand(request[0]) ? int64_t{model_.flash_time_ms} * 1000 : 0;
}

bool Controller::LoginRead(const Bytes& request, Bytes& answer) const {
    // Whole-request matches, independent of addr_size. The firmware text is padded with up to 4
    // spaces within 32 bytes, then filled with 0xFF to 34 bytes in all; each password answer is 18
    // bytes.
    if (request == kFirmwareRead) {
        answer = Reply(request[0], 0);
        // The text, a few spaces, then erased flash: the reader drops both.
        std::string text = parameters_.Text(kFirmwareTextUpid).substr(0, 32);
        PutPadded(answer, text, std::min<size_t>(32, text.size() + 4), ' ');
        answer.resize(2 + 32, 0xFF);
        return true;
    }
    if (request == kUserPasswordRead || request == kServicePasswordRead) {
        answer = Reply(request[0], 0);
        PutPadded(answer, parameters_.Text(request == kUserPasswordRead ? kUserPasswordUpid : kServicePasswordUpid), 16, 0);
        return true;
    }
    return false;
}

// The motor's mirror in RAM shows its values at the time of a request that reads or writes RAM,
// and what the request wrote there acts once it is answered.
Bytes Controller::Answer(const Bytes& request) {
    if (request.empty()) return {};
    const bool ram = IsRamCommand(request[0]);
    // The mirror is refreshed before dispatching, so a read sees the motor at clock_us_. Writes
    // are taken after the answer is built. Commands outside IsRamCommand skip both steps.
    if (ram) motor_.Refresh(clock_us_);
    Bytes answer = Dispatch(request);
    if (ram) motor_.TakeWrites(clock_us_);
    return answer;
}

Bytes Controller::Dispatch(const Bytes& request) {
    // The first handler that claims the request wins: login reads, then motor variables, then the
    // scope, then the logs, then the command switch.
    if (Bytes answer; LoginRead(request, answer)) return answer;
    if (MotorVariables::Handles(request)) {
        Bytes answer = motor_.Answer(request, clock_us_);
        // A refused target write is also logged as an error, and the motor's answer is returned
        // unchanged.
        if (IsTargetWrite(request) && answer.size() >= 2 && answer[1] != 0)
            LogNow(LogRing::Errors, kMotionSource, kMotionRefused);
        return answer;
    }
    if (ScopeEngine::Handles(request[0])) return scope_.Answer(request, clock_us_);
    if (LogRings::Handles(request[0])) return logs_.Answer(request);
    switch (request[0]) {
        case 0x00: return Reply(0x00, 0);  // wake-up telegram
        case 0x01: return Login(request);
        case 0x02:
            logged_in_ = false;
            return Reply(0x02, 0);
        case 0x03: return Status(request);
        case 0x10: return ReadWord(request);
        case 0x11: return WriteWord(request, false);
        case 0x12: return WriteWord(request, true);
        case 0x13: return SetBits(request);
        case 0x20: return Start(request);
        case 0x21:
            if (request.size() != 1) return Reply(request[0], kBadLength);
            status_word_ &= static_cast<uint16_t>(~kProgramRunning);
            return Reply(request[0], 0);
        case 0x22: return Reset(request);
        case 0x23: return Erase(request);
        case 0x25: return FindInfo(request);
        case 0x30: return ReadBlock(request);
        case 0x31: return WriteBlock(request, false);
        case 0x32: return WriteBlock(request, true);
        case 0x33: return CopyToFlash(request);
        case 0x34: return ReadString(request);
        case 0x35: return WriteString(request);
        // A 3-byte 0x88 or 0x89 request is an instance query; a request of any other length goes
        // to the parameter store.
        case 0x88: return request.size() == 3 ? Instance(request) : parameters_.Read(request);
        case 0x89: return request.size() == 3 ? Instance(request) : parameters_.Write(request);
        default: return Reply(request[0], kUnknownCommand);
    }
}

Bytes Controller::Login(const Bytes& request) {
    // Up to 16 login-text bytes are accepted. The answer carries the geometry, the model words,
    // the flash base in addr_size bytes and the name padded to 16 bytes.
    if (request.size() > 17) return Reply(request[0], kBadLength);
    login_text_.assign(request.begin() + 1, request.end());
    logged_in_ = true;
    const Model& m = model_;
    Bytes out{request[0], 0, m.info_byte, m.addr_size, m.data_size, m.addr_increment, m.max_telegram};
    for (uint16_t w : m.words) PutLittleEndian(out, w, 2);
    PutLittleEndian(out, m.flash_base, m.addr_size);
    PutPadded(out, m.name, 16, 0);
    return out;
}

Bytes Controller::Status(const Bytes& request) {
    if (request.size() != 2) return Reply(request[0], kBadLength);
    Bytes out = Reply(request[0], 0);
    const bool enabled = motor_.Motion().OperationEnabled(clock_us_);
    // The enabled bit is added only to the answered value and never stored in status_word_, so
    // StatusWord() does not show it.
    PutLittleEndian(out, enabled ? status_word_ | kOperationEnabledBit : status_word_, model_.data_size);
    // Each status answer of the right length is counted. With swap_at_ 3, the first two answers
    // carry the model's identity and the third and later ones carry swap_identity.
    ++status_answers_;
    const bool swapped = swap_at_ != 0 && status_answers_ >= swap_at_;
    for (uint16_t w : swapped ? model_.swap_identity : model_.identity) PutLittleEndian(out, w, 2);
    return out;
}

Bytes Controller::ReadWord(const Bytes& request) {
    if (request.size() != 1u + model_.addr_size) return Reply(request[0], kBadLength);
    Bytes out = Reply(request[0], 0);
    if (uint8_t status = memory_.Read(AddressAt(request, 1), model_.data_size, out)) return Reply(request[0], status);
    return out;
}

Bytes Controller::WriteWord(const Bytes& request, bool flash) {
    if (request.size() != 1u + model_.addr_size + model_.data_size) return Reply(request[0], kBadLength);
    const uint8_t* data = request.data() + 1 + model_.addr_size;
    const uint32_t address = AddressAt(request, 1);
    return Reply(request[0], flash ? memory_.Program(address, data, model_.data_size)
                                   : memory_.Write(address, data, model_.data_size));
}

// 13 address mask value: the bits of the mask take the value's.
Bytes Controller::SetBits(const Bytes& request) {
    const size_t a = model_.addr_size, d = model_.data_size;
    if (request.size() != 1 + a + 2 * d) return Reply(request[0], kBadLength);
    return Reply(request[0], memory_.SetBits(AddressAt(request, 1), request.data() + 1 + a, request.data() + 1 + a + d, d));
}

Bytes Controller::Start(const Bytes& request) {
    if (request.size() != 1 && request.size() != 1u + model_.addr_size) return Reply(request[0], kBadLength);
    // Without a readable firmware in flash, Start answers kNoFirmware and leaves the running bit
    // unchanged.
    if (!ReadFlashFirmware(memory_, model_.flash_base)) return Reply(request[0], kNoFirmware);
    status_word_ |= kProgramRunning;
    LogNow(LogRing::Messages, kSystemSource, kFirmwareStarted);
    return Reply(request[0], 0);
}

// 22: the program stops and the controller restarts from flash; the login stays.
Bytes Controller::Reset(const Bytes& request) {
    if (request.size() != 1) return Reply(request[0], kBadLength);
    status_word_ &= static_cast<uint16_t>(~kProgramRunning);
    // The login state and login_text_ are left as they are.
    RestartFromFlash();
    return Reply(request[0], 0);
}

// The same modules again keep their parameters (RAM takes the ROM values). Other modules bring
// the parameters of their descriptions, the stored values of UPIDs they share with the previous
// firmware, the login data, and the texts the firmware reports about itself.
void Controller::RestartFromFlash() {
    // An unreadable image gives an empty module list. If the list equals running_, the parameters
    // only take their ROM values; otherwise the store is rebuilt for the new modules.
    const std::optional<FlashFirmware> firmware = ReadFlashFirmware(memory_, model_.flash_base);
    std::vector<std::string> modules = firmware ? firmware->modules : std::vector<std::string>{};
    if (modules == running_) {
        parameters_.Reset();
        return;
    }
    running_ = std::move(modules);
    // ParametersOf runs before the assignment, so it still sees the old store when carrying stored
    // values over; running_ already holds the new modules here.
    parameters_ = ParameterStore(ParametersOf(running_, firmware ? firmware->release : ""));
    parameters_.Reset();
}

std::vector<SimParameter> Controller::ParametersOf(const std::vector<std::string>& modules,
                                                   const std::string& release) const {
    std::vector<SimModule> described;
    for (const std::string& name : modules) {
        SimModule module{name, ""};
        // The model module with the same tree name supplies the description, and the last match
        // wins. A name with no match keeps an empty description.
        for (const SimModule& known : model_.modules)
            if (known.tree_name == name) module.description = known.description;
        described.push_back(module);
    }
    std::vector<SimParameter> fresh = ModuleParameters(described, model_.firmware_dir, true);
    // A UPID that existed before keeps its old ROM value when the sizes are equal; for size 0 it
    // also requires the old ROM to be no longer than max_text.
    for (SimParameter& p : fresh)
        if (const SimParameter* before = parameters_.Find(p.upid);
            before && before->size == p.size && (p.size != 0 || before->rom.size() <= p.max_text))
            p.rom = before->rom;
    std::vector<SimParameter> kept;
    // The two passwords are taken from the old store and kept in the new one.
    for (uint16_t upid : {kUserPasswordUpid, kServicePasswordUpid})
        if (const SimParameter* before = parameters_.Find(upid)) kept.push_back(*before);
    ParameterStore merged(std::move(fresh));
    merged.Keep(kept);
    // The firmware text takes the image's release, which is empty when flash held no readable
    // image.
    merged.SetText(kFirmwareTextUpid, release);
    // Where the firmware reports its modules' tree names, by the module's short name.
    const std::pair<const char*, uint16_t> tree_name_upids[] = {{"OS", 1070}, {"MC", 1120}, {"IF", 1180}, {"APP", 1240}};
    for (const std::string& name : modules)
        for (const auto& [short_name, upid] : tree_name_upids)
            if (name.substr(0, name.find('_')) == short_name) merged.SetText(upid, name);
    return merged.List();
}

Bytes Controller::Erase(const Bytes& request) {
    if (request.size() != 1u + model_.addr_size) return Reply(request[0], kBadLength);
    return Reply(request[0], memory_.EraseSector(AddressAt(request, 1)));
}

// 25 key selector: the first information node at or after the key; its address, type and size.
Bytes Controller::FindInfo(const Bytes& request) {
    if (request.size() != 2u + model_.addr_size) return Reply(request[0], kBadLength);
    const std::optional<FoundInfoNode> node = FindInfoNode(memory_, model_.flash_base, AddressAt(request, 1));
    // When no node lies at or after the key, the answer is kBadAddress; otherwise it gives the
    // node's address, its type in one byte and the node size in two bytes.
    if (!node) return Reply(request[0], kBadAddress);
    Bytes out = Reply(request[0], 0);
    PutLittleEndian(out, node->address, model_.addr_size);
    PutLittleEndian(out, node->type, 1);
    PutLittleEndian(out, kInfoNodeSize, 2);
    return out;
}

Bytes Controller::ReadBlock(const Bytes& request) {
    if (request.size() != 2u + model_.addr_size) return Reply(request[0], kBadLength);
    size_t count = request.back();
    // The count is the last byte, from 1 up to max_telegram - 2, so the answer fits one telegram;
    // max_telegram 64 allows 62 bytes.
    if (count == 0 || count > model_.max_telegram - 2u) return Reply(request[0], kBadLength);
    // logs_ is given the address and the operating time before memory_ is read, so the read
    // returns what logs_ leaves in memory at that point.
    logs_.BeforeBlockRead(AddressAt(request, 1), OperatingTimeAt(model_.operating_hours, clock_us_));
    Bytes out = Reply(request[0], 0);
    if (uint8_t status = memory_.Read(AddressAt(request, 1), count, out)) return Reply(request[0], status);
    return out;
}

Bytes Controller::WriteBlock(const Bytes& request, bool flash) {
    if (request.size() < 2u + model_.addr_size) return Reply(request[0], kBadLength);
    // Everything after the address is data, and at least one data byte is required.
    size_t count = request.size() - 1 - model_.addr_size;
    const uint8_t* data = request.data() + 1 + model_.addr_size;
    const uint32_t address = AddressAt(request, 1);
    return Reply(request[0], flash ? memory_.Program(address, data, count) : memory_.Write(address, data, count));
}

// 33 source destination count: RAM copied to flash.
Bytes Controller::CopyToFlash(const Bytes& request) {
    const size_t a = model_.addr_size;
    if (request.size() != 3 + 2 * a) return Reply(request[0], kBadLength);
    // The 16-bit little-endian count follows both addresses; bytes 00 01 give 256. A failed RAM
    // read answers its status without programming anything.
    size_t count = request[1 + 2 * a] | request[2 + 2 * a] << 8;
    Bytes from;
    if (uint8_t status = memory_.Read(AddressAt(request, 1), count, from)) return Reply(request[0], status);
    return Reply(request[0], memory_.Program(AddressAt(request, 1 + a), from.data(), count));
}

// 34 address 00 length: the text at the address of the text area, up to its 0 byte or the length.
Bytes Controller::ReadString(const Bytes& request) {
    const size_t a = model_.addr_size;
    // The byte after the address must be 0, and the length is clamped to max_telegram - 2.
    if (request.size() != 3 + a || request[1 + a] != 0) return Reply(request[0], kBadLength);
    size_t length = std::min<size_t>(request[2 + a], model_.max_telegram - 2u);
    Bytes out = Reply(request[0], 0);
    if (uint8_t status = memory_.ReadText(AddressAt(request, 1), length, out)) return Reply(request[0], status);
    return out;
}

// 35 address text 00: the text and its 0 byte into the text area.
Bytes Controller::WriteString(const Bytes& request) {
    const size_t a = model_.addr_size;
    // The text must end with its 0 byte, which is included in the count; "AB" plus 0 writes 3
    // bytes.
    if (request.size() < 2 + a || request.back() != 0) return Reply(request[0], kBadLength);
    size_t count = request.size() - 1 - a;
    return Reply(request[0], memory_.WriteText(AddressAt(request, 1), request.data() + 1 + a, count));
}

// 89 sub value (6 to 9) and 88 16 value: a length byte and a text; 88 16 v names the v-th
// running module (from 0), 0x05 past the last.
Bytes Controller::Instance(const Bytes& request) {
    static const std::string kInstanceOk = "OK";
    const uint8_t sub = request[1];
    // 0x89 accepts sub 6 to 9 and 0x88 accepts only 16; any other sub answers kBadLength.
    const bool known = request[0] == 0x89 ? (sub >= 6 && sub <= 9) : sub == 16;
    if (!known) return Reply(request[0], kBadLength);
    // The value must index running_: with 3 modules, values 0 to 2 answer a name and 3 answers
    // kBadAddress.
    if (sub == 16 && request[2] >= running_.size()) return Reply(request[0], kBadAddress);
    const std::string& text = sub == 16 ? running_[request[2]] : kInstanceOk;
    // The answer is the command, status 0, the text's length in one byte and then the text.
    Bytes out{request[0], 0, static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace tarvik::sim
