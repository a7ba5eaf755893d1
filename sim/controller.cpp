// The simulated controller's answers: login reads and geometry, status, memory, flash, the
// information list, texts and parameters by UPID.
#include "controller.h"

#include <algorithm>

#include "info_list.h"

namespace tarvik::sim {

namespace {

// Every answer starts with the request's command byte and a status byte (0 for success); each
// failing handler answers with just these two bytes.
Bytes Reply(uint8_t command, uint8_t status) { return Bytes{command, status}; }

// Appends `value` little-endian over `size` bytes. Bytes past the fourth are 0 because a uint32_t
// has only four: 0x12345678 with size 2 gives 78 56, and with size 6 it gives 78 56 34 12 00 00.
void PutLE(Bytes& out, uint32_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(i < 4 ? value >> (8 * i) : 0));
}

// Appends exactly `size` bytes: the text cut to `size`, then `pad` bytes to fill. For example,
// "ABC" with size 5 and pad 0 gives 'A' 'B' 'C' 00 00, and a 20-character text with size 16 loses
// its last 4 characters.
void PutPadded(Bytes& out, const std::string& text, size_t size, uint8_t pad) {
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), size)));
    out.resize(out.size() + (size - std::min(text.size(), size)), pad);
}

// The login sequence's reads, recognised by their exact bytes whatever the address size.
const Bytes kFirmwareRead{0x30, 0x48, 0x07, 0x20, 0x20};
const Bytes kUserPasswordRead{0x50, 0x19, 0xE8, 0x5D};
const Bytes kServicePasswordRead{0x00, 0x33, 0xA8, 0x3F};

// Only these commands get a nonzero work time in WorkTimeUs; 0x33 counts because it programs
// flash.
bool IsFlashCommand(uint8_t command) { return command == 0x12 || command == 0x32 || command == 0x23 || command == 0x33; }

}  // namespace

// The initialisers use model_, not `model`, because `model` has already been moved from by then.
Controller::Controller(Model model)
    : model_(std::move(model)),
      parameters_(model_.parameters),
      memory_(model_.data_size, model_.addr_increment, MemoryMap{.flash_base = model_.flash_base}),
      status_word_(model_.status_word) {
    // The information list goes into the memory image here, so FindInfo can walk its nodes from
    // the flash base on.
    WriteInfoList(memory_, model_.info_list, model_.flash_base);
}

// Assembles addr_size request bytes from `offset`, least significant first; for example, addr_size
// 2 with bytes 34 12 gives 0x1234. Only 4 bytes fit into the result. Each caller checks the
// request length before calling, so the indexed bytes exist.
uint32_t Controller::AddressAt(const Bytes& request, size_t offset) const {
    uint32_t address = 0;
    for (size_t i = 0; i < model_.addr_size && i < 4; ++i)
        address |= static_cast<uint32_t>(request[offset + i]) << (8 * i);
    return address;
}

int64_t Controller::WorkTimeUs(const Bytes& request) const {
    // Widening to int64_t before multiplying keeps the microsecond value exact; for example, 500
    // ms gives 500000. Every command outside IsFlashCommand answers at once.
    return !request.empty() && IsFlashCommand(request[0]) ? int64_t{model_.flash_time_ms} * 1000 : 0;
}

// Compares the whole request with the three fixed login reads, so the match does not depend on
// addr_size. On a match it fills `answer` and returns true, so Answer skips the command switch.
bool Controller::LoginRead(const Bytes& request, Bytes& answer) const {
    if (request == kFirmwareRead) {
        answer = Reply(request[0], 0);
        // The text, a few spaces, then erased flash: the reader drops both.
        std::string text = parameters_.Text(kFirmwareTextUpid).substr(0, 32);
        // The field takes the text plus 4 spaces, capped at 32 bytes. A 10-character text takes 14
        // bytes, a 30-character text takes 32 bytes with 2 spaces, and a 32-character text gets no
        // spaces.
        PutPadded(answer, text, std::min<size_t>(32, text.size() + 4), ' ');
        // The rest is filled with 0xFF up to 2 header bytes plus 32, so this answer is always 34
        // bytes long; a 10-character text leaves 18 bytes of 0xFF.
        answer.resize(2 + 32, 0xFF);
        return true;
    }
    if (request == kUserPasswordRead || request == kServicePasswordRead) {
        answer = Reply(request[0], 0);
        // The password text is cut or zero-padded to 16 bytes, so both password answers are 18
        // bytes long.
        PutPadded(answer, parameters_.Text(request == kUserPasswordRead ? kUserPasswordUpid : kServicePasswordUpid), 16, 0);
        return true;
    }
    return false;
}

Bytes Controller::Answer(const Bytes& request) {
    // An empty request is the only one that gets an empty answer. The check also makes request[0]
    // safe to read below.
    if (request.empty()) return {};
    // The login reads are checked first because they begin with ordinary command bytes;
    // kFirmwareRead, for example, starts with 0x30, the block-read command.
    if (Bytes answer; LoginRead(request, answer)) return answer;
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
            // Stop takes no operands and clears only the running bit, leaving the other status
            // bits as they were.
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
        // A 3-byte 0x88 or 0x89 request is an instance query; requests of any other length go to
        // the parameter store.
        case 0x88: return request.size() == 3 ? Instance(request) : parameters_.Read(request);
        case 0x89: return request.size() == 3 ? Instance(request) : parameters_.Write(request);
        default: return Reply(request[0], kUnknownCommand);
    }
}

Bytes Controller::Login(const Bytes& request) {
    // Up to 16 login-text bytes may follow the command, and an empty text is accepted. The answer
    // holds the geometry bytes, each model word as 2 bytes, the flash base in addr_size bytes and
    // the name padded to 16 bytes.
    if (request.size() > 17) return Reply(request[0], kBadLength);
    login_text_.assign(request.begin() + 1, request.end());
    // Set here and cleared by 0x02; none of the handlers here checks it before answering.
    logged_in_ = true;
    const Model& m = model_;
    Bytes out{request[0], 0, m.info_byte, m.addr_size, m.data_size, m.addr_increment, m.max_telegram};
    for (uint16_t w : m.words) PutLE(out, w, 2);
    PutLE(out, m.flash_base, m.addr_size);
    PutPadded(out, m.name, 16, 0);
    return out;
}

Bytes Controller::Status(const Bytes& request) {
    // The status request must be exactly 2 bytes long. The 16-bit word is written in data_size
    // bytes, so data_size 4 appends two zero bytes after it.
    if (request.size() != 2) return Reply(request[0], kBadLength);
    Bytes out = Reply(request[0], 0);
    PutLE(out, status_word_, model_.data_size);
    for (uint16_t w : model_.identity) PutLE(out, w, 2);
    return out;
}

Bytes Controller::ReadWord(const Bytes& request) {
    if (request.size() != 1u + model_.addr_size) return Reply(request[0], kBadLength);
    Bytes out = Reply(request[0], 0);
    // A nonzero status from memory_ replaces the whole answer with a 2-byte reply, dropping any
    // bytes Read may have appended.
    if (uint8_t status = memory_.Read(AddressAt(request, 1), model_.data_size, out)) return Reply(request[0], status);
    return out;
}

Bytes Controller::WriteWord(const Bytes& request, bool flash) {
    if (request.size() != 1u + model_.addr_size + model_.data_size) return Reply(request[0], kBadLength);
    const uint8_t* data = request.data() + 1 + model_.addr_size;
    const uint32_t address = AddressAt(request, 1);
    // The status from Program or Write becomes the answer's status byte unchanged.
    return Reply(request[0], flash ? memory_.Program(address, data, model_.data_size)
                                   : memory_.Write(address, data, model_.data_size));
}

// 13 address mask value: the bits of the mask take the value's.
Bytes Controller::SetBits(const Bytes& request) {
    const size_t a = model_.addr_size, d = model_.data_size;
    // The request holds the address, then the mask and the value of data_size bytes each; with
    // addr_size 4 and data_size 2 that is 1 + 4 + 4 = 9 bytes.
    if (request.size() != 1 + a + 2 * d) return Reply(request[0], kBadLength);
    return Reply(request[0], memory_.SetBits(AddressAt(request, 1), request.data() + 1 + a, request.data() + 1 + a + d, d));
}

Bytes Controller::Start(const Bytes& request) {
    // Start accepts the bare command or the command with an address, but the address is not used.
    if (request.size() != 1 && request.size() != 1u + model_.addr_size) return Reply(request[0], kBadLength);
    status_word_ |= kProgramRunning;
    return Reply(request[0], 0);
}

// 22: the program stops and the parameters' RAM values take their ROM values.
Bytes Controller::Reset(const Bytes& request) {
    if (request.size() != 1) return Reply(request[0], kBadLength);
    status_word_ &= static_cast<uint16_t>(~kProgramRunning);
    parameters_.Reset();
    return Reply(request[0], 0);
}

Bytes Controller::Erase(const Bytes& request) {
    if (request.size() != 1u + model_.addr_size) return Reply(request[0], kBadLength);
    return Reply(request[0], memory_.EraseSector(AddressAt(request, 1)));
}

// 25 key selector: the first information node at or after the key; its address, type and size.
Bytes Controller::FindInfo(const Bytes& request) {
    // The key takes addr_size bytes and the selector one byte; this code reads only the key.
    if (request.size() != 2u + model_.addr_size) return Reply(request[0], kBadLength);
    const std::optional<FoundInfoNode> node = FindInfoNode(memory_, model_.flash_base, AddressAt(request, 1));
    // When no node lies at or after the key, the answer is kBadAddress.
    if (!node) return Reply(request[0], kBadAddress);
    Bytes out = Reply(request[0], 0);
    PutLE(out, node->address, model_.addr_size);
    PutLE(out, node->type, 1);
    PutLE(out, kInfoNodeSize, 2);
    return out;
}

Bytes Controller::ReadBlock(const Bytes& request) {
    if (request.size() != 2u + model_.addr_size) return Reply(request[0], kBadLength);
    size_t count = request.back();
    // The count is the last byte and must lie between 1 and max_telegram - 2, so the data plus the
    // 2 header bytes fit one telegram; max_telegram 64 allows at most 62 bytes.
    if (count == 0 || count > model_.max_telegram - 2u) return Reply(request[0], kBadLength);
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
    // The count follows both addresses as a 16-bit little-endian value; bytes 00 01 give 256.
    size_t count = request[1 + 2 * a] | request[2 + 2 * a] << 8;
    Bytes from;
    // The source is read into a temporary first, and a failed read answers with its status without
    // programming anything.
    if (uint8_t status = memory_.Read(AddressAt(request, 1), count, from)) return Reply(request[0], status);
    return Reply(request[0], memory_.Program(AddressAt(request, 1 + a), from.data(), count));
}

// 34 address 00 length: the text at the address of the text area, up to its 0 byte or the length.
Bytes Controller::ReadString(const Bytes& request) {
    const size_t a = model_.addr_size;
    // The byte after the address must be 0. The length is clamped to max_telegram - 2, so a
    // request for 200 bytes with max_telegram 64 reads at most 62.
    if (request.size() != 3 + a || request[1 + a] != 0) return Reply(request[0], kBadLength);
    size_t length = std::min<size_t>(request[2 + a], model_.max_telegram - 2u);
    Bytes out = Reply(request[0], 0);
    if (uint8_t status = memory_.ReadText(AddressAt(request, 1), length, out)) return Reply(request[0], status);
    return out;
}

// 35 address text 00: the text and its 0 byte into the text area.
Bytes Controller::WriteString(const Bytes& request) {
    const size_t a = model_.addr_size;
    // The text must end with its 0 byte, which is counted and written; "AB" plus 0 writes 3 bytes.
    if (request.size() < 2 + a || request.back() != 0) return Reply(request[0], kBadLength);
    size_t count = request.size() - 1 - a;
    return Reply(request[0], memory_.WriteText(AddressAt(request, 1), request.data() + 1 + a, count));
}

// 89 sub value (6 to 9) and 88 16 value: a length byte and a text.
Bytes Controller::Instance(const Bytes& request) {
    const uint8_t sub = request[1];
    // 0x89 accepts sub 6 to 9 and 0x88 accepts only 16; any other sub answers kBadLength.
    const bool known = request[0] == 0x89 ? (sub >= 6 && sub <= 9) : sub == 16;
    if (!known) return Reply(request[0], kBadLength);
    // 88 16 answers the model name, a space and the value byte in decimal, so a name "X" with
    // value 3 gives "X 3"; 0x89 answers "OK".
    std::string text = sub == 16 ? model_.name + " " + std::to_string(request[2]) : "OK";
    Bytes out = Reply(request[0], 0);
    // The answer is the command, status 0, the text's length in one byte and then the text.
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace tarvik::sim
