// Reading and writing the Talk server's request and answer lines.
#include "links/server/request_line.h"

#include "links/link_status.h"
#include "platform/text_format.h"
#include "runtime/message_text.h"

namespace tarvik::links {

LineRead ReadRequestLine(runtime::TMessageReader& reader, RequestLine& line) {
    std::string command;
    uint32_t pattern = 0;
    if (!reader.GetCommand(command) || (ParseHexText(command, pattern) && pattern == 0)) return LineRead::End;
    line.command = command;
    line.telegram.clear();
    // The whole line is checked before anything touches the wire.
    std::string parameter;
    uint32_t count = 0;
    if (!ParseHexText(command, pattern, 0xFF) || !reader.GetParameter(parameter) ||
        !ParseHexText(parameter, line.device_index) || !reader.GetParameter(parameter) ||
        !ParseHexText(parameter, count, 255) || count == 0)
        return LineRead::Malformed;
    line.command = HexText(pattern);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!reader.GetParameter(parameter) || !ParseHexText(parameter, byte, 0xFF)) return LineRead::Malformed;
        line.telegram.push_back(static_cast<char>(byte));
    }
    if (reader.GetParameter(parameter)) return LineRead::Malformed;
    return LineRead::Line;
}

void WriteAnswerLine(runtime::TMessageWriter& writer, const std::string& command, uint8_t status,
                     const Telegram& response) {
    writer.PutCommand(command);
    writer.PutParameter(HexText(status));
    if (status != kStatusOk) return;
    writer.PutParameter(HexText(static_cast<uint32_t>(response.size())));
    for (char c : response) writer.PutParameter(HexText(static_cast<uint8_t>(c)));
}

}  // namespace tarvik::links
