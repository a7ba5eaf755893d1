// The fifteen telegram patterns: their records, request layouts and result readers.
#include "talk/talk_patterns.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/talk_service.h"

namespace tarvik::talk {

namespace {

// Bytes of `response` from `offset`, at most `count`; fewer when the response is shorter.
std::string_view Tail(const Telegram& response, size_t offset, size_t count) {
    // An offset at or past the end gives an empty view; otherwise substr cuts count to what
    // remains, e.g. offset 2 and count 10 on a 5-byte response give 3 bytes.
    if (offset >= response.size()) return {};
    return std::string_view(response).substr(offset, count);
}

// A record holds at most 255 bytes: more could never be sent, and is refused rather than lost.
void CheckFits(const char* class_name, std::string_view bytes) {
    // TShortBytes.Assign would silently cut at 255, so longer input raises here before any record
    // is put.
    if (bytes.size() > 255) throw Exception(Format("%s.Add: more than 255 bytes", class_name));
}

// A text cut at its first 0 byte.
std::string CutAtZero(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

TTalkGeometry OnlineGeometry(const TTalkService* service, const char* class_name) {
    // The message names GetMaxSize because the block patterns' GetMaxSize call this.
    if (!service || !service->Geometry().Online)
        throw Exception(Format("%s.GetMaxSize: service is not online", class_name));
    return service->Geometry();
}

}  // namespace

// --- TLoginPattern -----------------------------------------------------------------------------

void TLoginPattern::Add(TTalkActor& actor, std::string_view login, uint32_t tag) const {
    Record r;
    // A login longer than 16 bytes is cut to 16 without an error.
    r.LoginLength = static_cast<uint8_t>(std::min<size_t>(login.size(), 16));
    std::copy_n(login.data(), r.LoginLength, r.Login);
    PutRecord(actor, r, tag);
}

TLoginResult TLoginPattern::Read(TTalkActor& actor) const {
    Record r = GetRecord(actor);
    TLoginResult out;
    out.InfoByte = r.InfoByte;
    out.AddrSize = r.AddrSize;
    out.DataSize = r.DataSize;
    out.AddrIncrement = r.AddrIncrement;
    out.MaxTelegram = r.MaxTelegram;
    std::copy(std::begin(r.Words), std::end(r.Words), out.Words.begin());
    out.FlashBaseAddr = r.FlashBaseAddr;
    // The name stops at its first 0 byte, so padding after it is dropped.
    out.DeviceName = CutAtZero(std::string_view(r.Name, r.NameLength));
    return out;
}

// The login bytes follow the command byte with no length field.
void TLoginPattern::Request(const Record& r, Telegram& t, const TTalkGeometry&) { t.append(r.Login, r.LoginLength); }

void TLoginPattern::Result(Record& r, const Telegram& response, const TTalkGeometry&) {
    // The answer: byte 0 command, 1 status, 2 info byte, 3 to 6 address size, data size, increment
    // and maximum telegram, 7 to 14 four 16-bit words.
    r.InfoByte = static_cast<uint8_t>(GetLE(response, 2, 1));
    r.AddrSize = static_cast<uint8_t>(GetLE(response, 3, 1));
    r.DataSize = static_cast<uint8_t>(GetLE(response, 4, 1));
    r.AddrIncrement = static_cast<uint8_t>(GetLE(response, 5, 1));
    r.MaxTelegram = static_cast<uint8_t>(GetLE(response, 6, 1));
    for (size_t i = 0; i < 4; ++i) r.Words[i] = static_cast<uint16_t>(GetLE(response, 7 + 2 * i, 2));
    // The flash base is as wide as the address the answer itself announces.
    size_t addr_size = std::min<size_t>(r.AddrSize, 4);
    // With address size 4 the flash base is bytes 15 to 18; an announced size above 4 still reads
    // only four bytes.
    r.FlashBaseAddr = GetLE(response, 15, addr_size);
    // The name starts after the full announced address size, not the clamped one, and takes at
    // most 16 bytes: address size 4 gives bytes 19 to 34.
    std::string_view name = Tail(response, 15 + r.AddrSize, 16);
    r.NameLength = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), r.Name);
}

// --- word patterns -----------------------------------------------------------------------------

void TGetWordPattern::Add(TTalkActor& actor, uint32_t address, uint32_t tag) const {
    Record r;
    r.Address = address;
    PutRecord(actor, r, tag);
}
uint32_t TGetWordPattern::Value(TTalkActor& actor) const { return GetRecord(actor).Value; }
// The address goes out as wide as the device's address size; with AddrSize 2 its higher bytes are
// dropped.
void TGetWordPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) { PutLE(t, r.Address, g.AddrSize); }
void TGetWordPattern::Result(Record& r, const Telegram& response, const TTalkGeometry& g) {
    // The value starts at byte 2 and is as wide as the data size, at most four bytes; a short
    // answer reads the missing bytes as 0.
    r.Value = GetLE(response, 2, g.DataSize);
}

void TSetWordPattern::Add(TTalkActor& actor, uint32_t address, uint32_t value, uint32_t tag) const {
    Record r;
    r.Address = address;
    r.Value = value;
    PutRecord(actor, r, tag);
}
void TSetWordPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    // Address then value, each at the device's width, with no count byte.
    PutLE(t, r.Address, g.AddrSize);
    PutLE(t, r.Value, g.DataSize);
}

// --- block patterns ----------------------------------------------------------------------------

void TGetBlockPattern::Add(TTalkActor& actor, uint32_t address, uint8_t count, uint32_t tag) const {
    Record r;
    r.Address = address;
    r.Count = count;
    PutRecord(actor, r, tag);
}
// The stored bytes are returned as they came, at most Count of them.
std::string TGetBlockPattern::Data(TTalkActor& actor) const { return GetRecord(actor).Data.Text(); }
uint32_t TGetBlockPattern::GetMaxSize() const {
    TTalkGeometry g = OnlineGeometry(Service(), kName);
    // The block must fit behind command and status bytes as whole words: MaxTelegram 64 and
    // DataSize 4 give 62 / 4 * 4 = 60.
    return (g.MaxTelegram - 2u) / g.DataSize * g.DataSize;
}
void TGetBlockPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    PutLE(t, r.Address, g.AddrSize);
    // The count goes out as a single byte after the address.
    PutLE(t, r.Count, 1);
}
void TGetBlockPattern::Result(Record& r, const Telegram& response, const TTalkGeometry&) {
    // At most Count bytes after the status are kept; a shorter answer stores fewer.
    r.Data.Assign(Tail(response, 2, r.Count));
}

void TSetBlockPattern::Add(TTalkActor& actor, uint32_t address, std::string_view data, uint32_t tag) const {
    Record r;
    // The check comes before assignment so a too-long block raises rather than being cut by
    // Assign.
    CheckFits(kName, data);
    r.Address = address;
    r.Data.Assign(data);
    // Count follows the stored length, so it never exceeds 255.
    r.Count = r.Data.Length;
    PutRecord(actor, r, tag);
}
uint32_t TSetBlockPattern::GetMaxSize() const {
    TTalkGeometry g = OnlineGeometry(Service(), kName);
    // Command byte, address and one more byte are subtracted before rounding down to whole words:
    // MaxTelegram 64, AddrSize 4 and DataSize 2 give 59 / 2 * 2 = 58.
    return (g.MaxTelegram - g.AddrSize - 1u) / g.DataSize * g.DataSize;
}
void TSetBlockPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    PutLE(t, r.Address, g.AddrSize);
    // The data bytes follow the address directly, without a count.
    t.append(r.Data.Bytes, r.Data.Length);
}

// --- simple and address actions ----------------------------------------------------------------

void TSimplePattern::Add(TTalkActor& actor, uint32_t tag) const {
    Record r;
    PutRecord(actor, r, tag);
}

void TAddrActionPattern::Add(TTalkActor& actor, uint32_t address, uint32_t tag) const {
    Record r;
    r.Address = address;
    PutRecord(actor, r, tag);
}
// Only the address follows the command byte, at the device's address width.
void TAddrActionPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) { PutLE(t, r.Address, g.AddrSize); }

// --- strings -----------------------------------------------------------------------------------

void TGetStringPattern::Add(TTalkActor& actor, uint32_t address, uint8_t max_length, uint32_t tag) const {
    Record r;
    r.Address = address;
    r.MaxLength = max_length;
    PutRecord(actor, r, tag);
}
std::string TGetStringPattern::Text(TTalkActor& actor) const { return GetRecord(actor).Text.Text(); }
void TGetStringPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    PutLE(t, r.Address, g.AddrSize);
    // A 0 byte sits between the address and the maximum length.
    PutLE(t, 0, 1);
    PutLE(t, r.MaxLength, 1);
}
void TGetStringPattern::Result(Record& r, const Telegram& response, const TTalkGeometry&) {
    // The text is at most MaxLength bytes taken after the status; a shorter answer stores fewer.
    r.Text.Assign(Tail(response, 2, r.MaxLength));
}

void TSetStringPattern::Add(TTalkActor& actor, uint32_t address, std::string_view text, uint8_t max_length,
                            uint32_t tag) const {
    Record r;
    r.Address = address;
    r.MaxLength = max_length;
    // The text is cut to max_length before storing, so the request never carries more than that.
    r.Text.Assign(text.substr(0, max_length));
    PutRecord(actor, r, tag);
}
void TSetStringPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    PutLE(t, r.Address, g.AddrSize);
    t.append(r.Text.Bytes, r.Text.Length);
    // Cut to 254 so the closing 0 byte keeps the telegram at 255 bytes at most.
    if (t.size() > 254) t.resize(254);
    t.push_back('\0');
}
// Cut to the maximum length instead of refused: a text is written as far as it fits.
void TSetStringPattern::BuildRequest(TTalkActor& actor, Telegram& telegram, size_t max_length) {
    Record r;
    ReadCurrentRecord(actor, sizeof(Record), &r);
    Request(r, telegram, RecordGeometry(r.Header, kName, "BuildRequest"));
    // Unlike the shared BuildRequest this never calls RaiseTooLong; the telegram is cut to
    // max_length.
    if (telegram.size() > max_length) telegram.resize(max_length);
}

// --- custom ------------------------------------------------------------------------------------

void TCustomPattern::Add(TTalkActor& actor, std::string_view parameters, uint32_t tag) const {
    Record r;
    // More than 255 parameter bytes raise rather than being cut.
    CheckFits(kName, parameters);
    r.Request.Assign(parameters);
    PutRecord(actor, r, tag);
}
std::string TCustomPattern::Result(TTalkActor& actor) const { return GetRecord(actor).Result.Text(); }
// The parameters go out exactly as given, right after the command byte.
void TCustomPattern::Request(const Record& r, Telegram& t, const TTalkGeometry&) { t.append(r.Request.Bytes, r.Request.Length); }
void TCustomPattern::Result(Record& r, const Telegram& response, const TTalkGeometry&) {
    // Everything after the status, up to 255 bytes, becomes the result.
    r.Result.Assign(Tail(response, 2, 255));
}

// --- find info and status ----------------------------------------------------------------------

void TFindInfoPattern::Add(TTalkActor& actor, uint32_t key, uint8_t selector, uint32_t tag) const {
    Record r;
    r.Key = key;
    r.Selector = selector;
    PutRecord(actor, r, tag);
}
TFindInfoResult TFindInfoPattern::Read(TTalkActor& actor) const {
    Record r = GetRecord(actor);
    // Key, type and word come back as the answer filled them, the key replaced by the answered
    // one.
    return {r.Key, r.Type, r.Word};
}
void TFindInfoPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    // The key is as wide as an address, followed by the selector byte.
    PutLE(t, r.Key, g.AddrSize);
    PutLE(t, r.Selector, 1);
}
void TFindInfoPattern::Result(Record& r, const Telegram& response, const TTalkGeometry& g) {
    // With AddrSize 4 the key is bytes 2 to 5, the type byte 6 and the word bytes 7 and 8.
    r.Key = GetLE(response, 2, g.AddrSize);
    r.Type = static_cast<uint8_t>(GetLE(response, 2 + g.AddrSize, 1));
    r.Word = static_cast<uint16_t>(GetLE(response, 3 + g.AddrSize, 2));
}

void TGetStatusPattern::Add(TTalkActor& actor, uint8_t selector, uint32_t tag) const {
    Record r;
    r.Selector = selector;
    PutRecord(actor, r, tag);
}
TStatusResult TGetStatusPattern::Read(TTalkActor& actor) const {
    Record r = GetRecord(actor);
    return {r.Value, {r.Words[0], r.Words[1], r.Words[2]}};
}
// Only the selector byte follows the command byte.
void TGetStatusPattern::Request(const Record& r, Telegram& t, const TTalkGeometry&) { PutLE(t, r.Selector, 1); }
void TGetStatusPattern::Result(Record& r, const Telegram& response, const TTalkGeometry& g) {
    // With DataSize 2 the value is bytes 2 and 3 and the three words start at bytes 4, 6 and 8.
    r.Value = GetLE(response, 2, g.DataSize);
    for (size_t i = 0; i < 3; ++i) r.Words[i] = static_cast<uint16_t>(GetLE(response, 2 + g.DataSize + 2 * i, 2));
}

// --- bits, instances, copies -------------------------------------------------------------------

void TSetBitPattern::Add(TTalkActor& actor, uint32_t address, uint32_t value, uint32_t mask, uint32_t tag) const {
    Record r;
    r.Address = address;
    r.Value = value;
    r.Mask = mask;
    PutRecord(actor, r, tag);
}
void TSetBitPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    // The mask is sent before the value, the reverse of Add's parameter order; both use the data
    // width.
    PutLE(t, r.Address, g.AddrSize);
    PutLE(t, r.Mask, g.DataSize);
    PutLE(t, r.Value, g.DataSize);
}

void TInstancePattern::Add(TTalkActor& actor, uint8_t value, uint32_t tag) const {
    Record r;
    // The sub-command comes from the pattern instance, not from the caller.
    r.SubCommand = sub_command_;
    r.Value = value;
    PutRecord(actor, r, tag);
}
std::string TInstancePattern::Text(TTalkActor& actor) const { return GetRecord(actor).Text.Text(); }
void TInstancePattern::Request(const Record& r, Telegram& t, const TTalkGeometry&) {
    PutLE(t, r.SubCommand, 1);
    PutLE(t, r.Value, 1);
}
// A length byte larger than the bytes present reads what is present.
void TInstancePattern::Result(Record& r, const Telegram& response, const TTalkGeometry&) {
    // Byte 2 is the text's length and the text starts at byte 3: a length of 5 with only 3 bytes
    // present stores those 3.
    r.Text.Assign(Tail(response, 3, GetLE(response, 2, 1)));
}

void TCopyBlockPattern::Add(TTalkActor& actor, uint32_t first, uint32_t second, uint16_t count, uint32_t tag) const {
    Record r;
    r.First = first;
    r.Second = second;
    r.Count = count;
    PutRecord(actor, r, tag);
}
void TCopyBlockPattern::Request(const Record& r, Telegram& t, const TTalkGeometry& g) {
    // Both addresses go out at the address width, then the count as two little-endian bytes.
    PutLE(t, r.First, g.AddrSize);
    PutLE(t, r.Second, g.AddrSize);
    PutLE(t, r.Count, 2);
}

}  // namespace tarvik::talk
