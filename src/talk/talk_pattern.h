// TTalkPattern: the reusable description of one telegram kind, bound to one device's Talk service
// and one command byte. Callers add request records to an actor through a pattern and read the
// results back through the same pattern; the Talk client turns each record into a telegram with
// the pattern class's BuildRequest and fills it from the response with ParseResponse.
//
// A record starts with a 16-byte header. Its service is held as the service's number (see
// TalkServiceById), so a record never points at a service that is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "links/link_status.h"
#include "talk/talk_lines.h"

namespace tarvik::talk {

class TTalkActor;
class TTalkService;

struct TTalkRecordHeader {
    uint8_t PatternId = 0;
    uint8_t Command = 0;
    uint16_t Reserved = 0;
    uint32_t Service = 0;  // the service's number
    uint32_t Status = 0;
    uint32_t Tag = 0;
};
static_assert(sizeof(TTalkRecordHeader) == 16);

// Up to 255 bytes with their count, as records store texts and byte strings.
struct TShortBytes {
    uint8_t Length = 0;
    char Bytes[255] = {};
    std::string Text() const { return std::string(Bytes, Length); }
    void Assign(std::string_view s) {
        Length = static_cast<uint8_t>(s.size() < 255 ? s.size() : 255);
        if (Length) std::memcpy(Bytes, s.data(), Length);
    }
};
static_assert(sizeof(TShortBytes) == 256);

// The device geometry a pattern lays its fields out with.
struct TTalkGeometry {
    uint8_t AddrSize = 0;
    uint8_t DataSize = 0;
    uint8_t AddrIncrement = 0;
    uint8_t MaxTelegram = 0;
    bool Online = false;
};

class TTalkPattern {
public:
    TTalkPattern(TTalkService* service, uint8_t command) : service_(service), command_(command) {}
    virtual ~TTalkPattern() = default;
    TTalkPattern(const TTalkPattern&) = delete;
    TTalkPattern& operator=(const TTalkPattern&) = delete;

    virtual const char* ClassName() const = 0;
    // Slots 0 and 1: class-wide, shared by every instance of the class.
    virtual void SetPatternId(uint8_t id) = 0;
    virtual uint8_t PatternId() const = 0;
    // Slot 2: appends the current record's parameters to `telegram` (which holds the command byte).
    virtual void BuildRequest(TTalkActor& actor, Telegram& telegram, size_t max_length) = 0;
    // Slot 3: stores byte 1 of `response` as the record's status and, when it is 0, the result.
    // Answers false and leaves the record as it was when a successful answer has a size the
    // record cannot have: it answers another request.
    virtual bool ParseResponse(const Telegram& response, TTalkActor& actor) = 0;
    // Slot 4: the virtual constructor.
    virtual std::unique_ptr<TTalkPattern> Create(TTalkService* service, uint8_t command) const = 0;

    TTalkService* Service() const noexcept { return service_; }
    uint8_t Command() const noexcept { return command_; }

protected:
    // Fills the header and appends the record to the actor's data set.
    void Put(TTalkActor& actor, size_t size, uint32_t tag, void* record) const;
    // Reads the actor's current record; raises "%s.Get: error in record header" unless it was
    // added through a pattern of this class, command and service.
    void Get(TTalkActor& actor, size_t size, void* record) const;

private:
    TTalkService* service_;
    uint8_t command_;
};

// The geometry of the record's service; raises "%s.<operation>: service is gone" when it is.
TTalkGeometry RecordGeometry(const TTalkRecordHeader& header, const char* class_name, const char* operation);

// Little-endian fields: written cut to `size` bytes; read as 0 past the end of `bytes`.
void PutLE(Telegram& telegram, uint64_t value, size_t size);
uint32_t GetLE(const Telegram& bytes, size_t offset, size_t size);

// The common body of the fifteen classes. `Derived` provides
//   static constexpr const char* kName;       the class name
//   using Record = ...;                        starting with a TTalkRecordHeader named Header
//   static void Request(const Record&, Telegram&, const TTalkGeometry&);
//   static void Result(Record&, const Telegram& response, const TTalkGeometry&);  (status 0 only)
// and may provide
//   static bool Fits(const Record&, size_t size, const TTalkGeometry&);  the size of a successful answer
template <typename Derived, typename RecordT>
class TPatternOf : public TTalkPattern {
public:
    using Record = RecordT;
    using TTalkPattern::TTalkPattern;

    const char* ClassName() const override { return Derived::kName; }
    void SetPatternId(uint8_t id) override { id_ = id; }
    uint8_t PatternId() const override { return id_; }
    static uint8_t ClassId() noexcept { return id_; }
    std::unique_ptr<TTalkPattern> Create(TTalkService* service, uint8_t command) const override {
        return std::make_unique<Derived>(service, command);
    }

    void BuildRequest(TTalkActor& actor, Telegram& telegram, size_t max_length) override;
    bool ParseResponse(const Telegram& response, TTalkActor& actor) override;

protected:
    void PutRecord(TTalkActor& actor, Record& record, uint32_t tag) const { Put(actor, sizeof(Record), tag, &record); }
    Record GetRecord(TTalkActor& actor) const {
        Record record;
        Get(actor, sizeof(Record), &record);
        return record;
    }

private:
    inline static uint8_t id_ = 0;
};

// Actor access used by the template (defined with the actor).
void ReadCurrentRecord(TTalkActor& actor, size_t size, void* record);
void WriteCurrentRecord(TTalkActor& actor, size_t size, const void* record);
[[noreturn]] void RaiseTooLong(const char* class_name);

template <typename Derived, typename RecordT>
void TPatternOf<Derived, RecordT>::BuildRequest(TTalkActor& actor, Telegram& telegram, size_t max_length) {
    Record record;
    ReadCurrentRecord(actor, sizeof(Record), &record);
    Derived::Request(record, telegram, RecordGeometry(record.Header, Derived::kName, "BuildRequest"));
    if (telegram.size() > max_length) RaiseTooLong(Derived::kName);
}

template <typename Derived, typename RecordT>
bool TPatternOf<Derived, RecordT>::ParseResponse(const Telegram& response, TTalkActor& actor) {
    Record record;
    ReadCurrentRecord(actor, sizeof(Record), &record);
    // A one-byte answer has not even a status.
    const uint32_t status = response.size() < 2 ? uint32_t{links::kMalformed} : GetLE(response, 1, 1);
    if (status == 0) {
        const TTalkGeometry geometry = RecordGeometry(record.Header, Derived::kName, "ParseResponse");
        if constexpr (requires(const Record& r, const TTalkGeometry& g) { Derived::Fits(r, response.size(), g); }) {
            if (!Derived::Fits(record, response.size(), geometry)) return false;
        }
        Derived::Result(record, response, geometry);
    }
    record.Header.Status = status;
    WriteCurrentRecord(actor, sizeof(Record), &record);
    return true;
}

}  // namespace tarvik::talk
