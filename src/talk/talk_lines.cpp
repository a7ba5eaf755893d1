// Request and answer lines of the Talk server.
#include "talk/talk_lines.h"

#include "platform/text_format.h"

namespace tarvik::talk {

void PutRequestLine(runtime::TMessageWriter& writer, uint8_t pattern_id, uint32_t device_index, const Telegram& telegram) {
    writer.PutCommand(HexText(pattern_id));
    writer.PutParameter(HexText(device_index));
    writer.PutParameter(HexText(static_cast<uint32_t>(telegram.size())));
    for (char c : telegram) writer.PutParameter(HexText(static_cast<uint8_t>(c)));
}

bool ReadTelegram(runtime::TMessageReader& reader, Telegram& telegram) {
    std::string field;
    uint32_t count = 0;
    if (!reader.GetParameter(field) || !ParseHexText(field, count, 255) || count == 0) return false;
    telegram.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!reader.GetParameter(field) || !ParseHexText(field, byte, 0xFF)) return false;
        telegram.push_back(static_cast<char>(byte));
    }
    return !reader.GetParameter(field);
}

TLineResult ReadAnswerLine(runtime::TMessageReader& reader, TAnswerLine& line) {
    std::string field;
    if (!reader.GetCommand(field)) return TLineResult::End;
    uint32_t status = 0;
    if (!ParseHexText(field, line.PatternId, 0xFF) || !reader.GetParameter(field) || !ParseHexText(field, status, 0xFF))
        return TLineResult::Malformed;
    line.Status = static_cast<uint8_t>(status);
    line.Response.clear();
    if (status != 0) return TLineResult::Ok;
    return ReadTelegram(reader, line.Response) ? TLineResult::Ok : TLineResult::Malformed;
}

}  // namespace tarvik::talk
