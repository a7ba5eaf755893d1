// The pattern base: record headers, the service's geometry and little-endian fields.
#include "talk/talk_pattern.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/talk_actor.h"
#include "talk/talk_service.h"

namespace tarvik::talk {

void TTalkPattern::Put(TTalkActor& actor, size_t size, uint32_t tag, void* record) const {
    auto* header = static_cast<TTalkRecordHeader*>(record);
    // The id is the class-wide one, so Get later matches a record by its class id, command and
    // service number together.
    header->PatternId = PatternId();
    header->Command = command_;
    header->Reserved = 0;
    // A pattern without a service stores number 0, which Get then expects as well.
    header->Service = service_ ? service_->Number() : 0;
    header->Status = 0;
    header->Tag = tag;
    actor.PutData(size, record);
}

void TTalkPattern::Get(TTalkActor& actor, size_t size, void* record) const {
    // The record is read first, so the header compared is the one stored in the actor.
    actor.GetData(size, record);
    const auto* header = static_cast<const TTalkRecordHeader*>(record);
    if (header->PatternId != PatternId() || header->Command != command_ ||
        header->Service != (service_ ? service_->Number() : 0))
        throw Exception(Format("%s.Get: error in record header", ClassName()));
}

TTalkGeometry RecordGeometry(const TTalkRecordHeader& header, const char* class_name, const char* operation) {
    // The service is looked up by number at each use, so a record whose service is gone raises
    // instead of reaching it.
    TTalkService* service = TalkServiceById(header.Service);
    if (!service) throw Exception(Format("%s.%s: service is gone", class_name, operation));
    return service->Geometry();
}

void PutLE(Telegram& telegram, uint64_t value, size_t size) {
    // Bytes beyond the eighth are written as 0; value 0x1234 with size 3 gives 34 12 00.
    for (size_t i = 0; i < size; ++i) telegram.push_back(static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0));
}

uint32_t GetLE(const Telegram& bytes, size_t offset, size_t size) {
    uint32_t value = 0;
    // At most four bytes are read, whatever size asks for.
    for (size_t i = 0; i < size && i < 4; ++i)
        if (offset + i < bytes.size()) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

void ReadCurrentRecord(TTalkActor& actor, size_t size, void* record) { actor.GetData(size, record); }
// ParseResponse uses this to write the filled record back into the actor's current record.
void WriteCurrentRecord(TTalkActor& actor, size_t size, const void* record) { actor.SetData(size, record); }

void RaiseTooLong(const char* class_name) {
    // The class name tells which pattern built the telegram that came out too long.
    throw Exception(Format("%s.BuildRequest: telegram longer than 255 bytes", class_name));
}

}  // namespace tarvik::talk
