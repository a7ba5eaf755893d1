// The fifteen telegram patterns, in the order the Talk client registers them (ids 1 to 15).
// "A" below is AddrSize bytes, "D" DataSize bytes of the pattern's service. Fits tells whether a
// successful answer has the pattern's size (a pattern without a result: command and status
// alone); patterns whose answers vary take any.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "talk/talk_pattern.h"

namespace tarvik::talk {

struct TLoginResult {
    uint8_t InfoByte = 0, AddrSize = 0, DataSize = 0, AddrIncrement = 0, MaxTelegram = 0;
    std::array<uint16_t, 4> Words{};  // Words[1] is the device type
    uint32_t FlashBaseAddr = 0;
    std::string DeviceName;           // cut at its first 0 byte
};

struct TLoginRecord {
    TTalkRecordHeader Header;
    uint8_t LoginLength = 0;
    char Login[16] = {};
    uint8_t InfoByte = 0, AddrSize = 0, DataSize = 0, AddrIncrement = 0, MaxTelegram = 0;
    uint8_t Reserved1[2] = {};
    uint16_t Words[4] = {};
    uint32_t FlashBaseAddr = 0;
    uint8_t NameLength = 0;
    char Name[16] = {};
    uint8_t Reserved2[3] = {};
};
// Request: the login text, at most 16 characters. Result: see TLoginResult.
class TLoginPattern final : public TPatternOf<TLoginPattern, TLoginRecord> {
public:
    static constexpr const char* kName = "TLoginPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, std::string_view login, uint32_t tag) const;
    TLoginResult Read(TTalkActor& actor) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);
};

struct TWordRecord {
    TTalkRecordHeader Header;
    uint32_t Address = 0;
    uint32_t Value = 0;
};
// Request: address (A). Result: value (D).
class TGetWordPattern final : public TPatternOf<TGetWordPattern, TWordRecord> {
public:
    static constexpr const char* kName = "TGetWordPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, uint32_t tag) const;
    uint32_t Value(TTalkActor& actor) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);
    static bool Fits(const Record&, size_t size, const TTalkGeometry& g) { return size == 2u + g.DataSize; }
};

// Request: address (A), value (D).
class TSetWordPattern final : public TPatternOf<TSetWordPattern, TWordRecord> {
public:
    static constexpr const char* kName = "TSetWordPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, uint32_t value, uint32_t tag) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record&, const Telegram&, const TTalkGeometry&) {}
    static bool Fits(const Record&, size_t size, const TTalkGeometry&) { return size == 2; }
};

struct TBlockRecord {
    TTalkRecordHeader Header;
    uint32_t Address = 0;
    uint8_t Count = 0;
    uint8_t Reserved[3] = {};
    TShortBytes Data;
};
// Request: address (A), byte count (1). Result: the bytes, up to the count asked.
class TGetBlockPattern final : public TPatternOf<TGetBlockPattern, TBlockRecord> {
public:
    static constexpr const char* kName = "TGetBlockPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, uint8_t count, uint32_t tag) const;
    std::string Data(TTalkActor& actor) const;
    // (MaxTelegram - 2) div DataSize * DataSize; raises "TGetBlockPattern.GetMaxSize: service is
    // not online" when it is not.
    uint32_t GetMaxSize() const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);
    static bool Fits(const Record& r, size_t size, const TTalkGeometry&) { return size <= 2u + r.Count; }
};

// Request: address (A), the data bytes.
class TSetBlockPattern final : public TPatternOf<TSetBlockPattern, TBlockRecord> {
public:
    static constexpr const char* kName = "TSetBlockPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, std::string_view data, uint32_t tag) const;
    // (MaxTelegram - AddrSize - 1) div DataSize * DataSize.
    uint32_t GetMaxSize() const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record&, const Telegram&, const TTalkGeometry&) {}
    static bool Fits(const Record&, size_t size, const TTalkGeometry&) { return size == 2; }
};

struct TSimpleRecord {
    TTalkRecordHeader Header;
};
// The command byte alone.
class TSimplePattern final : public TPatternOf<TSimplePattern, TSimpleRecord> {
public:
    static constexpr const char* kName = "TSimplePattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t tag) const;
    static void Request(const Record&, Telegram&, const TTalkGeometry&) {}
    static void Result(Record&, const Telegram&, const TTalkGeometry&) {}
    static bool Fits(const Record&, size_t size, const TTalkGeometry&) { return size == 2; }
};

struct TAddrRecord {
    TTalkRecordHeader Header;
    uint32_t Address = 0;
};
// Request: address (A).
class TAddrActionPattern final : public TPatternOf<TAddrActionPattern, TAddrRecord> {
public:
    static constexpr const char* kName = "TAddrActionPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, uint32_t tag) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record&, const Telegram&, const TTalkGeometry&) {}
    static bool Fits(const Record&, size_t size, const TTalkGeometry&) { return size == 2; }
};

struct TStringRecord {
    TTalkRecordHeader Header;
    uint32_t Address = 0;
    uint8_t MaxLength = 0;
    uint8_t Reserved[3] = {};
    TShortBytes Text;
};
// Request: address (A), 0x00, maximum length (1). Result: the text bytes, up to that length.
class TGetStringPattern final : public TPatternOf<TGetStringPattern, TStringRecord> {
public:
    static constexpr const char* kName = "TGetStringPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, uint8_t max_length, uint32_t tag) const;
    std::string Text(TTalkActor& actor) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);
    static bool Fits(const Record& r, size_t size, const TTalkGeometry&) { return size <= 2u + r.MaxLength; }
};

// Request: address (A), the text (cut to the maximum length), 0x00; the telegram is cut to 254
// bytes before the 0x00 and the whole to the maximum telegram length.
class TSetStringPattern final : public TPatternOf<TSetStringPattern, TStringRecord> {
public:
    static constexpr const char* kName = "TSetStringPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, std::string_view text, uint8_t max_length, uint32_t tag) const;
    void BuildRequest(TTalkActor& actor, Telegram& telegram, size_t max_length) override;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record&, const Telegram&, const TTalkGeometry&) {}
    static bool Fits(const Record&, size_t size, const TTalkGeometry&) { return size == 2; }
};

struct TCustomRecord {
    TTalkRecordHeader Header;
    TShortBytes Request;
    TShortBytes Result;
};
// Request: the caller's raw bytes. Result: all bytes after the status.
class TCustomPattern final : public TPatternOf<TCustomPattern, TCustomRecord> {
public:
    static constexpr const char* kName = "TCustomPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, std::string_view parameters, uint32_t tag) const;
    std::string Result(TTalkActor& actor) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);
};

struct TFindInfoRecord {
    TTalkRecordHeader Header;
    uint32_t Key = 0;
    uint8_t Selector = 0;
    uint8_t Type = 0;
    uint16_t Word = 0;
};
struct TFindInfoResult {
    uint32_t Key = 0;
    uint8_t Type = 0;
    uint16_t Word = 0;
};
// Request: key (A), selector (1). Result: key (A), type (1), word (2).
class TFindInfoPattern final : public TPatternOf<TFindInfoPattern, TFindInfoRecord> {
public:
    static constexpr const char* kName = "TFindInfoPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t key, uint8_t selector, uint32_t tag) const;
    TFindInfoResult Read(TTalkActor& actor) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);
    static bool Fits(const Record&, size_t size, const TTalkGeometry& g) { return size == 2u + g.AddrSize + 3u; }
};

struct TStatusRecord {
    TTalkRecordHeader Header;
    uint8_t Selector = 0;
    uint8_t Reserved1[3] = {};
    uint32_t Value = 0;
    uint16_t Words[3] = {};
    uint8_t Reserved2[2] = {};
};
struct TStatusResult {
    uint32_t Value = 0;
    std::array<uint16_t, 3> Words{};
};
// Request: selector (1). Result: value (D), three words (2 each).
class TGetStatusPattern final : public TPatternOf<TGetStatusPattern, TStatusRecord> {
public:
    static constexpr const char* kName = "TGetStatusPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint8_t selector, uint32_t tag) const;
    TStatusResult Read(TTalkActor& actor) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);
    static bool Fits(const Record&, size_t size, const TTalkGeometry& g) { return size == 2u + g.DataSize + 6u; }
};

struct TBitRecord {
    TTalkRecordHeader Header;
    uint32_t Address = 0;
    uint32_t Mask = 0;
    uint32_t Value = 0;
};
// Request: address (A), mask (D), value (D).
class TSetBitPattern final : public TPatternOf<TSetBitPattern, TBitRecord> {
public:
    static constexpr const char* kName = "TSetBitPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t address, uint32_t value, uint32_t mask, uint32_t tag) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record&, const Telegram&, const TTalkGeometry&) {}
    static bool Fits(const Record&, size_t size, const TTalkGeometry&) { return size == 2; }
};

struct TInstanceRecord {
    TTalkRecordHeader Header;
    uint8_t SubCommand = 0;
    uint8_t Value = 0;
    TShortBytes Text;
    uint8_t Reserved[6] = {};
};
// Also bound to a sub-command. Request: sub-command (1), value (1). Result: text length (1), the
// text (read up to the bytes present).
class TInstancePattern final : public TPatternOf<TInstancePattern, TInstanceRecord> {
public:
    static constexpr const char* kName = "TInstancePattern";
    TInstancePattern(TTalkService* service, uint8_t command, uint8_t sub_command = 0)
        : TPatternOf(service, command), sub_command_(sub_command) {}
    uint8_t SubCommand() const noexcept { return sub_command_; }
    void Add(TTalkActor& actor, uint8_t value, uint32_t tag) const;
    std::string Text(TTalkActor& actor) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record& r, const Telegram& response, const TTalkGeometry& g);

private:
    uint8_t sub_command_;
};

struct TCopyRecord {
    TTalkRecordHeader Header;
    uint32_t First = 0;
    uint32_t Second = 0;
    uint16_t Count = 0;
    uint8_t Reserved[2] = {};
};
// Request: first address (A), second address (A), count (2).
class TCopyBlockPattern final : public TPatternOf<TCopyBlockPattern, TCopyRecord> {
public:
    static constexpr const char* kName = "TCopyBlockPattern";
    using TPatternOf::TPatternOf;
    void Add(TTalkActor& actor, uint32_t first, uint32_t second, uint16_t count, uint32_t tag) const;
    static void Request(const Record& r, Telegram& t, const TTalkGeometry& g);
    static void Result(Record&, const Telegram&, const TTalkGeometry&) {}
    static bool Fits(const Record&, size_t size, const TTalkGeometry&) { return size == 2; }
};

static_assert(sizeof(TLoginRecord) == 72 && sizeof(TWordRecord) == 24 && sizeof(TBlockRecord) == 280 &&
              sizeof(TSimpleRecord) == 16 && sizeof(TAddrRecord) == 20 && sizeof(TStringRecord) == 280 &&
              sizeof(TCustomRecord) == 528 && sizeof(TFindInfoRecord) == 24 && sizeof(TStatusRecord) == 32 &&
              sizeof(TBitRecord) == 28 && sizeof(TInstanceRecord) == 280 && sizeof(TCopyRecord) == 28);

}  // namespace tarvik::talk
